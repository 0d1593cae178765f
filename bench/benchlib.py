"""Helpers shared by the Python benchmark scripts."""
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent


def median_seconds(fn, runs, setup=None):
    """Median wall time of `runs` calls of fn(), or of fn(setup()) with the
    setup left out of the timing."""
    times = []
    for _ in range(runs):
        state = setup() if setup else None
        start = time.perf_counter()
        if setup:
            fn(state)
        else:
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
