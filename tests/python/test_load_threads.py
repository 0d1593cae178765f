"""Loading from many threads: work runs detached, threads don't serialise."""
import sysconfig
import threading
import time

import pytest

import korvel

pytestmark = pytest.mark.threads
FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


def big_document(records=40_000):
    return "".join(f"- id: {i}\n  name: item{i}\n  tags: [a, b, c]\n  price: {i}.5\n"
                   for i in range(records))


def test_concurrent_loads_agree():
    text = big_document(2_000)
    expected = korvel.safe_load(text)
    results = []
    barrier = threading.Barrier(8)

    def worker():
        barrier.wait()
        for _ in range(5):
            results.append(korvel.safe_load(text) == expected)

    threads = [threading.Thread(target=worker) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [True] * 40


def test_other_threads_run_while_a_large_document_loads():
    text = big_document()
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            korvel.safe_load("a: [1, 2]")
            time.sleep(0.001)

    t = threading.Thread(target=ticker)
    t.start()
    time.sleep(0.02)
    start = time.perf_counter()
    korvel.safe_load(text)
    end = time.perf_counter()
    stop.set()
    t.join()
    during = [x for x in ticks if start <= x <= end]
    # The ticker kept going (and loading) while the big load ran.
    assert len(during) >= 2, (end - start, len(ticks))


@pytest.mark.skipif(not FREE_THREADED, reason="parallel speed-up needs a free-threaded interpreter")
def test_two_threads_load_in_parallel():
    text = big_document()

    def one():
        korvel.safe_load(text)

    def timed(fn):
        start = time.perf_counter()
        fn()
        return time.perf_counter() - start

    def serial():
        one()
        one()

    def parallel():
        threads = [threading.Thread(target=one) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    one()  # warm up
    # How much parallelism the machine offers right now, measured with pure
    # Python work (which runs in parallel on this interpreter too).
    capacity = []
    for _ in range(3):
        capacity.append(_parallel_ratio(_spin))
        if capacity[-1] < 0.75:
            break
    if min(capacity) >= 0.75:
        pytest.skip(f"no second free core right now (pure-Python ratio {min(capacity):.2f})")
    ratios = []
    for _ in range(3):
        ratios.append(timed(parallel) / timed(serial))
        if ratios[-1] < 0.8:
            break
    assert min(ratios) < 0.8, (ratios, capacity)


def _spin():
    total = 0
    for i in range(3_000_000):
        total += i
    return total


def _parallel_ratio(fn):
    start = time.perf_counter()
    fn()
    fn()
    serial = time.perf_counter() - start
    threads = [threading.Thread(target=fn) for _ in range(2)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return (time.perf_counter() - start) / serial
