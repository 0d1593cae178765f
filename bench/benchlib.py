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


def paired_seconds(ours, theirs, runs):
    """Runs ours() and theirs() in turn `runs` times, so a slow spell of a
    shared machine hits both alike. Returns (median seconds of ours, median
    seconds of theirs, median of the per-round ratios theirs/ours)."""
    a, b, ratios = [], [], []
    for _ in range(runs):
        start = time.perf_counter()
        ours()
        mid = time.perf_counter()
        theirs()
        end = time.perf_counter()
        a.append(mid - start)
        b.append(end - mid)
        ratios.append((end - mid) / (mid - start))
    return statistics.median(a), statistics.median(b), statistics.median(ratios)


def corpus_files(args=()):
    """The files named in `args`, or the bench corpus (generated on first use)."""
    if args:
        return [pathlib.Path(a) for a in args]
    corpus = HERE / "corpus"
    if not any(corpus.glob("*.yaml")):
        subprocess.run([sys.executable, str(HERE / "make_corpus.py")], check=True)
    return sorted(corpus.glob("*.yaml"))
