"""YAML.dump_stream and YAML.dump_file: many documents written one at a time,
in batches, with bounded memory."""
import faulthandler
import os
import pathlib
import sys
import threading
import time

import pytest

import korvel

BATCH = 65536
UNSUPPORTED = "Unsupported Python type for YAML conversion"


class Recorder:
    """A file object that keeps the text of every write call."""

    def __init__(self, fail=None):
        self.calls = []
        self.fail = fail

    def write(self, text):
        if self.fail is not None:
            raise self.fail
        self.calls.append(text)
        return len(text)


def written(tmp_path, items, **flags):
    """The write calls of dump_stream and the file dump_file leaves, for the
    same items (a function making a fresh iterable each time)."""
    out = Recorder()
    assert korvel.YAML().dump_stream(out, items(), **flags) is None
    path = tmp_path / "out.yaml"
    assert korvel.YAML().dump_file(path, items(), **flags) is None
    return out.calls, path.read_text()


@pytest.mark.parametrize("start, end, text", [
    (False, False, "a: 1\n---\n- 1\n- 2\n"),
    (True, False, "---\na: 1\n---\n- 1\n- 2\n"),
    (False, True, "a: 1\n---\n- 1\n- 2\n...\n"),
    (True, True, "---\na: 1\n---\n- 1\n- 2\n...\n"),
])
def test_separators_and_markers_in_one_write(tmp_path, start, end, text):
    calls, file_text = written(tmp_path, lambda: iter([{"a": 1}, [1, 2]]),
                               explicit_start=start, explicit_end=end)
    assert calls == [text]
    assert file_text == text


@pytest.mark.parametrize("start, end", [(False, False), (True, True)])
def test_no_items_write_nothing(tmp_path, start, end):
    (tmp_path / "out.yaml").write_text("old text\n")
    calls, file_text = written(tmp_path, lambda: (x for x in ()),
                               explicit_start=start, explicit_end=end)
    assert calls == []
    assert file_text == ""  # the file is still created or truncated


def test_large_streams_go_in_batches_of_whole_documents(tmp_path):
    # 1000 bytes of text in 500 characters: the threshold counts bytes.
    items = [{"i": i, "text": "é" * 500} for i in range(200)]
    calls, file_text = written(tmp_path, lambda: iter(items), explicit_end=True)
    assert file_text == "".join(calls)
    assert korvel.safe_loads(file_text) == items
    assert len(calls) == 4
    taken = 0
    for n, call in enumerate(calls):
        # Every batch but the last reached the threshold with its last document.
        size = len(call.encode())
        assert (size >= BATCH) == (n < len(calls) - 1)
        assert size < BATCH + 1100
        assert call.startswith("---\n") == (n > 0)
        if n == len(calls) - 1:
            call = call.removesuffix("...\n")
        documents = korvel.safe_loads(call.removeprefix("---\n"))
        assert documents == items[taken:taken + len(documents)]
        taken += len(documents)
    assert taken == len(items)


def test_item_texts_keep_their_final_line_breaks(tmp_path):
    doc = korvel.parse("kept: |+\n  x\n\n\n")
    items = lambda: iter([doc, {"s": "y\n\n"}, ["last\n\n"]])
    calls, file_text = written(tmp_path, items)
    assert calls[0].startswith("kept: |+\n  x\n\n\n---\n")
    assert file_text == calls[0]
    assert korvel.safe_loads(file_text) == [{"kept": "x\n\n\n"}, {"s": "y\n\n"}, ["last\n\n"]]


def test_documents_are_written_from_their_trees(tmp_path):
    doc = korvel.parse("b: 1   # first\na: 2\n")
    doc["b"] = 5  # an edit not yet flushed into the source
    calls, _ = written(tmp_path, lambda: iter([doc, {"d": 1, "c": 2}]), sort_keys=True)
    # The emitter's layout (one comment gap of two spaces), not the source's.
    assert calls == ["a: 2\nb: 5  # first\n---\nc: 2\nd: 1\n"]
    assert doc.source() == "b: 5   # first\na: 2\n"
    calls, _ = written(tmp_path, lambda: iter([doc, {"d": 1, "c": 2}]))
    assert calls == ["b: 5  # first\na: 2\n---\nd: 1\nc: 2\n"]


def test_sorting_keeps_the_order_inside_a_key(tmp_path):
    # a key's order is part of the key it loads as: sorted, two keys would be
    # one
    doc = korvel.parse("? b: 1\n  a: 2\n: x\n? a: 2\n  b: 1\n: y\nz: 0\n")
    calls, _ = written(tmp_path, lambda: iter([doc]), sort_keys=True)
    assert korvel.safe_load(calls[0]) == doc.to_dict()
    assert list(korvel.safe_load(calls[0])) == ["{b: 1, a: 2}", "{a: 2, b: 1}", "z"]


def failing_item():
    yield {"a": 1}
    yield {"b": 2}
    yield object()
    yield {"never": 3}


def failing_iterator():
    yield {"a": 1}
    yield {"b": 2}
    raise ValueError("iterator broke")


def deep_document():
    # Parsed under a higher limit than the writer's 1000 levels.
    deep = korvel.parse("x: " + "[" * 1001 + "]" * 1001 + "\n", max_depth=2000)
    yield {"a": 1}
    yield {"b": 2}
    yield deep


@pytest.mark.parametrize("items, error, message", [
    (failing_item, korvel.YamlTypeError, UNSUPPORTED),
    (failing_iterator, ValueError, "iterator broke"),
    (deep_document, korvel.YamlMaxDepthError, "Maximum YAML depth exceeded (max=1000)"),
])
def test_failure_leaves_the_documents_before_it(tmp_path, items, error, message):
    out = Recorder()
    with pytest.raises(error) as caught:
        korvel.YAML().dump_stream(out, items(), explicit_end=True)
    assert str(caught.value) == message
    assert out.calls == ["a: 1\n---\nb: 2\n"]
    path = tmp_path / "out.yaml"
    path.write_text("an older and longer text\n" * 10)
    with pytest.raises(error):
        korvel.YAML().dump_file(path, items(), explicit_end=True)
    assert path.read_text() == "a: 1\n---\nb: 2\n"


@pytest.mark.parametrize("items, error", [
    # An item's failure gives way to the failure of writing what came before
    # it; the iterator's own exception is raised whatever happens to that text.
    (failing_item, OSError),
    (failing_iterator, ValueError),
])
def test_write_failing_after_a_failure(items, error):
    with pytest.raises(error):
        korvel.YAML().dump_stream(Recorder(fail=RuntimeError("gone")), items())


def test_write_raising_is_an_os_error():
    cause = ValueError("disk full")
    with pytest.raises(OSError) as caught:
        korvel.YAML().dump_stream(Recorder(fail=cause), [{"a": 1}])
    assert type(caught.value) is OSError
    assert str(caught.value) == "Failed to write file: ValueError: disk full"
    assert caught.value.__cause__ is cause


def test_no_write_method():
    started = []

    def items():
        started.append(True)
        yield 1

    for language, message in [("en", "Expected an object with a write() method"),
                              ("ja-JP", "write() メソッドを持つオブジェクトが必要です")]:
        korvel.set_language(language)
        with pytest.raises(korvel.YamlTypeError) as caught:
            korvel.YAML().dump_stream(object(), items())
        assert str(caught.value) == message
    assert started == []


def test_file_that_cannot_be_opened(tmp_path):
    started = []

    def items():
        started.append(True)
        yield 1

    with pytest.raises(OSError) as caught:
        korvel.YAML().dump_file(tmp_path / "missing" / "out.yaml", items())
    assert str(caught.value) == "Failed to write file: No such file or directory"
    assert started == []


def test_not_iterable(tmp_path):
    for call in (lambda: korvel.YAML().dump_stream(Recorder(), 5),
                 lambda: korvel.YAML().dump_file(tmp_path / "out.yaml", 5)):
        with pytest.raises(TypeError, match="'int' object is not iterable"):
            call()
    assert (tmp_path / "out.yaml").read_text() == ""


@pytest.mark.parametrize("call, error, message", [
    (lambda y, p: y.dump_stream(Recorder(), [], explicit_start=1), TypeError,
     "dump_stream() argument 'explicit_start' must be bool, not int"),
    (lambda y, p: y.dump_stream(Recorder(), [], sort_keys=None), TypeError,
     "dump_stream() argument 'sort_keys' must be bool, not None"),
    (lambda y, p: y.dump_file(p, [], False, "yes"), TypeError,
     "dump_file() argument 'explicit_end' must be bool, not str"),
    (lambda y, p: y.dump_file(5, []), TypeError,
     "dump_file() argument 'path' must be str, not int"),
    (lambda y, p: y.dump_file(str(p) + "\0x", []), ValueError, None),
    (lambda y, p: y.dump_stream(Recorder()), TypeError, None),
])
def test_argument_conventions(tmp_path, call, error, message):
    with pytest.raises(error) as caught:
        call(korvel.YAML(), tmp_path / "out.yaml")
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value) == message
    assert not (tmp_path / "out.yaml").exists()


def test_path_forms(tmp_path):
    for path in (str(tmp_path / "a.yaml"), tmp_path / "b.yaml"):
        korvel.YAML().dump_file(path=path, iterable=[{"k": "v"}], explicit_start=True)
        assert pathlib.Path(path).read_text() == "---\nk: v\n"


@pytest.mark.threads
def test_document_in_use_by_another_call():
    """A document another thread holds is refused at once; the documents
    before it are written."""
    doc = korvel.parse("".join(f"k{i}: [a, b, {i}]\n" for i in range(40000)))
    done = threading.Event()

    def busy():
        while not done.is_set():
            try:
                doc.to_yaml()
            except RuntimeError:
                pass

    worker = threading.Thread(target=busy)
    worker.start()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    refused = None
    try:
        deadline = time.monotonic() + 30
        while refused is None and time.monotonic() < deadline:
            out = Recorder()
            try:
                korvel.YAML().dump_stream(out, [{"a": 1}, doc])
            except RuntimeError as e:
                refused = (e, out.calls)
    finally:
        sys.setswitchinterval(interval)
        done.set()
        worker.join()
    assert refused is not None
    error, calls = refused
    assert error.args == ("Already borrowed",)
    assert calls == ["a: 1\n"]


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs")
@pytest.mark.threads
def test_file_is_written_without_holding_other_threads(tmp_path):
    # Opening a FIFO waits for its reader: the reader's thread must run.
    faulthandler.dump_traceback_later(60, exit=True)
    try:
        fifo = tmp_path / "pipe"
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(fifo.read_text()))
        reader.start()
        korvel.YAML().dump_file(fifo, ({"n": n} for n in range(3)))
        reader.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert received == ["n: 0\n---\nn: 1\n---\nn: 2\n"]
