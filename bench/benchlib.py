"""Helpers shared by the Python benchmark scripts."""
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent


def median_seconds(fn, runs):
    """Median wall time of `runs` calls of fn()."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def corpus_files(args=()):
    """The files named in `args`, or the bench corpus (generated on first use)."""
    if args:
        return [pathlib.Path(a) for a in args]
    corpus = HERE / "corpus"
    if not any(corpus.glob("*.yaml")):
        subprocess.run([sys.executable, str(HERE / "make_corpus.py")], check=True)
    return sorted(corpus.glob("*.yaml"))
