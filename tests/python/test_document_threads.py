"""Concurrent calls on one YamlDocument: readers share, an exclusive call
excludes everyone, and a conflicting call fails at once instead of waiting."""
import faulthandler
import gc
import statistics
import sys
import threading
import time

import pytest

import korvel

pytestmark = pytest.mark.threads
FREE_THREADED = not getattr(sys, "_is_gil_enabled", lambda: True)()
# With a GIL, a reader that runs attached from start to end (building Python
# objects) cannot be overlapped by another thread at all.
needs_free_threading = pytest.mark.skipif(
    not FREE_THREADED, reason="attached readers overlap other threads only without a GIL")

SHARED_TEXT = "Already mutably borrowed"  # a reader met a writer
EXCLUSIVE_TEXT = "Already borrowed"  # a writer met anyone


def big_text(records=40000):
    return "".join(f"k{i}:\n  name: item {i}  # note\n  tags: [a, b, {i}]\n"
                   for i in range(records))


@pytest.fixture(autouse=True)
def watchdog():
    """A hang shows up as a traceback dump and a failure, not a stuck run."""
    faulthandler.dump_traceback_later(120, exit=True)
    if FREE_THREADED:
        yield
    else:
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1e-6)
        yield
        sys.setswitchinterval(interval)
    faulthandler.cancel_dump_traceback_later()


def run_while(busy, probe, timeout=20.0, refusals=3):
    """Calls `busy` on one thread and `probe` in a loop on this one until
    `refusals` probe calls raised while `busy` ran; returns (the first
    exception, seconds the quickest failing call took, median seconds of one
    busy call). A call queued behind the busy one is slow every time; a
    quick refusal the scheduler happened to pause once is not."""
    started = threading.Event()
    done = threading.Event()
    errors = []
    durations = []

    def worker():
        started.set()
        while not done.is_set():
            t0 = time.perf_counter()
            try:
                busy()
            except RuntimeError as e:
                # The busy call may itself meet a probe call that holds the
                # document at that moment: a refusal, never anything else.
                if e.args not in ((SHARED_TEXT,), (EXCLUSIVE_TEXT,)):
                    errors.append(e)
                continue
            except BaseException as e:  # reported below
                errors.append(e)
                return
            durations.append(time.perf_counter() - t0)

    t = threading.Thread(target=worker)
    t.start()
    started.wait()
    deadline = time.monotonic() + timeout
    caught = []
    try:
        while time.monotonic() < deadline and len(caught) < refusals:
            t0 = time.perf_counter()
            try:
                probe()
            except RuntimeError as e:
                caught.append((e, time.perf_counter() - t0))
    finally:
        done.set()
        t.join()
    assert errors == []
    assert caught, "the probe never met the busy call"
    return caught[0][0], min(seconds for _, seconds in caught), statistics.median(durations)


@pytest.fixture(scope="module")
def text():
    return big_text()


@pytest.mark.parametrize("busy, probe, message", [
    # an exclusive call (reparse runs detached) refuses readers and writers
    (lambda d: d.reparse(), lambda d: d._revision(), SHARED_TEXT),
    (lambda d: d.reparse(), lambda d: d.get("k1"), SHARED_TEXT),
    (lambda d: d.to_yaml(), lambda d: len(d), SHARED_TEXT),
    (lambda d: d.to_yaml(), lambda d: d.source(), EXCLUSIVE_TEXT),
    (lambda d: d.reparse(), lambda d: d.__enter__(), EXCLUSIVE_TEXT),
    (lambda d: d.reparse(), lambda d: str(d), EXCLUSIVE_TEXT),
    # a long reader refuses writers
    pytest.param(lambda d: d._walk_paths(), lambda d: d.flush_source(), EXCLUSIVE_TEXT,
                 marks=needs_free_threading),
    pytest.param(lambda d: d.to_dict(), lambda d: d.reparse(), EXCLUSIVE_TEXT,
                 marks=needs_free_threading),
], ids=["reparse/revision", "reparse/get", "to_yaml/len", "to_yaml/source",
        "reparse/enter", "reparse/str", "walk/flush", "to_dict/reparse"])
def test_conflicting_call_fails_at_once(text, busy, probe, message):
    doc = korvel.parse(text)
    expected = doc.to_dict()
    # Collections stop the world; keep their pauses out of the timing.
    gc.disable()
    try:
        err, seconds, busy_seconds = run_while(lambda: busy(doc), lambda: probe(doc))
    finally:
        gc.enable()
    assert type(err) is RuntimeError
    assert err.args == (message,)
    assert seconds < busy_seconds / 2  # refused, not queued behind the busy call
    # Every guard was released: the document works and is unchanged.
    assert doc.source() == text
    assert doc.to_dict() == expected
    assert doc._revision() == 0
    with doc:
        pass


def test_readers_share_and_writers_are_refused(text):
    doc = korvel.parse(text)
    expected_get = doc.get("k7")
    expected_len = len(doc)
    stop = threading.Event()
    barrier = threading.Barrier(9)
    failures = []
    counts = {"reads": 0, "refused_reads": 0, "writes": 0, "refused_writes": 0}
    lock = threading.Lock()

    def bump(key):
        with lock:
            counts[key] += 1

    def reader(i):
        barrier.wait()
        while not stop.is_set():
            try:
                if i % 3 == 0:
                    ok = doc.get("k7") == expected_get
                elif i % 3 == 1:
                    ok = len(doc) == expected_len and doc.root_type() == "mapping"
                else:
                    ok = doc._copy_path(["k3", "tags", -1]) == 3
                if not ok:
                    failures.append(f"reader {i} saw a wrong value")
                bump("reads")
            except RuntimeError as e:
                if e.args != (SHARED_TEXT,):
                    failures.append(repr(e))
                bump("refused_reads")
            except BaseException as e:
                failures.append(repr(e))

    def writer():
        barrier.wait()
        ops = [lambda: doc.reparse(), lambda: doc.to_yaml(), lambda: doc.source(),
               lambda: doc.__enter__() and doc.__exit__(None, None, None)]
        n = 0
        while not stop.is_set():
            time.sleep(0.002)  # leave readers windows between exclusive calls
            try:
                ops[n % len(ops)]()
                bump("writes")
            except RuntimeError as e:
                if e.args != (EXCLUSIVE_TEXT,):
                    failures.append(repr(e))
                bump("refused_writes")
            except BaseException as e:
                failures.append(repr(e))
            n += 1

    threads = [threading.Thread(target=reader, args=(i,)) for i in range(8)]
    threads.append(threading.Thread(target=writer))
    for t in threads:
        t.start()
    time.sleep(2.0)
    stop.set()
    for t in threads:
        t.join()
    assert failures == []
    assert counts["reads"] > 0
    assert counts["writes"] + counts["refused_writes"] > 0
    # the document is intact
    assert doc.source() == text
    assert doc.get("k7") == expected_get
    assert len(doc) == expected_len
    assert doc._revision() == 0


def test_concurrent_readers_never_refuse_each_other(text):
    doc = korvel.parse(text)
    expected = doc.to_dict()
    barrier = threading.Barrier(6)
    results = []

    def reader():
        barrier.wait()
        got = [doc.to_dict() == expected, len(doc._scalar_paths()) > 0, "k1" in doc]
        results.append(all(got))

    threads = [threading.Thread(target=reader) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [True] * 6


def test_documents_of_one_stream_are_independent(text):
    docs = korvel.parse_all_docs(text + "---\n" + text)
    assert len(docs) == 2
    err, _, _ = run_while(lambda: docs[0].reparse(), lambda: docs[0]._revision())
    assert err.args == (SHARED_TEXT,)
    # while the first is busy, the second is free
    stop = threading.Event()

    def busy():
        while not stop.is_set():
            docs[0].reparse()

    t = threading.Thread(target=busy)
    t.start()
    try:
        for _ in range(50):
            assert docs[1]._revision() == 0
    finally:
        stop.set()
        t.join()


def test_free_threaded_import_kept_the_gil_off():
    if not hasattr(sys, "_is_gil_enabled"):
        pytest.skip("no GIL query on this interpreter")
    import sysconfig
    if not sysconfig.get_config_var("Py_GIL_DISABLED"):
        pytest.skip("GIL interpreter")
    assert not sys._is_gil_enabled()
