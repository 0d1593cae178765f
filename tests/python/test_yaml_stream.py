"""YAML.load_stream and YAML.load_stream_file: event records of chunked
input, one per __next__, failures raised once, close/repr/del states and
use from several threads."""
import gc
import io
import pathlib
import threading
import weakref

import pytest

import korvel
from stream_readers import BlockingReader, Reader

KEYS = ["line", "column", "type", "value", "style", "anchor", "tag"]


def drain(stream):
    """The records' types (scalars as "scalar <value>"), then how the stream
    ended: "end", or the exception's class and text."""
    out = []
    while True:
        try:
            record = next(stream)
        except StopIteration:
            out.append("end")
            return out
        except Exception as e:
            out.append(f"{type(e).__name__}: {e}")
            # A failure is raised once; after it the stream is exhausted.
            with pytest.raises(StopIteration):
                next(stream)
            return out
        out.append(record["type"] if record["type"] != "scalar" else f"scalar {record['value']}")


def stream_of(*answers):
    return korvel.YAML().load_stream(Reader(*answers))


def test_documents_of_a_file_object():
    stream = korvel.YAML().load_stream(io.StringIO("a: 1\n---\nb: 2\n"))
    records = list(stream)
    assert [r["type"] for r in records] == [
        "stream_start", "document_start", "mapping_start", "scalar", "scalar", "mapping_end",
        "document_end", "document_start", "mapping_start", "scalar", "scalar", "mapping_end",
        "document_end", "stream_end"]
    assert all(list(r) == KEYS for r in records)
    assert records[4] == {"line": 0, "column": 3, "type": "scalar", "value": "1",
                          "style": "plain", "anchor": None, "tag": None}
    with pytest.raises(StopIteration):
        next(stream)


def test_comments_give_no_records_and_tags_and_styles_do():
    records = list(stream_of(b"# top\na: !!str 'x'  # inline\n"))
    assert "comment" not in [r["type"] for r in records]
    assert [(r["value"], r["style"], r["tag"]) for r in records if r["type"] == "scalar"] == [
        ("a", "plain", None), ("x", "single_quoted", "!!str")]


def test_anchors_are_named_by_id_and_forgotten_at_document_end():
    records = list(stream_of(b"x: &a 1\ny: *a\n---\n- &b [c]\n- *b\n"))
    named = [(r["type"], r["value"], r["anchor"]) for r in records
             if r["anchor"] or r["type"] == "alias"]
    assert named == [("scalar", "1", "anchor_1"), ("alias", "anchor_1", None),
                     ("sequence_start", None, "anchor_2"), ("alias", "anchor_2", None)]


@pytest.mark.parametrize("answers, expected", [
    # A character cut between two reads.
    ((b"a: \xc3", b"\xa9\n"), ["scalar a", "scalar \u00e9"]),
    ((b"a: ", "\u00e9", b"\n"), ["scalar a", "scalar \u00e9"]),
    ((bytearray(b"a: 1"),), ["scalar a", "scalar 1"]),
    (([104, 105],), ["scalar hi"]),
    # An empty str or bytes ends the input, whatever follows.
    ((b"a", "", b": 1"), ["scalar a"]),
    ((b"a", b"", b": 1"), ["scalar a"]),
])
def test_read_results(answers, expected):
    got = drain(stream_of(*answers))
    assert [s for s in got if s.startswith("scalar")] == expected
    assert got[-2:] == ["stream_end", "end"]


READ_FAILED = ["stream_start", "document_start", "mapping_start", "scalar a", "scalar 1",
               "mapping_end", "document_end", "stream_end"]


@pytest.mark.parametrize("answers, message", [
    ((b"a: 1\n", ValueError("boom")), "file read failed: ValueError: boom"),
    ((b"a: 1\n", None), "Expected str or bytes from file object read()"),
    ((b"a: 1\n", 7), "Expected str or bytes from file object read()"),
    ((b"a: 1\n", [1, 300]), "Expected str or bytes from file object read()"),
    ((b"a: 1\n", "\ud800"), "Expected str or bytes from file object read()"),
    ((b"a: 1\n\xff", b"b"), "Invalid UTF-8: [255]"),
    ((b"a: 1\n\xffb",), "Invalid UTF-8: [255, 98]"),
    ((b"a: 1\n\xc3",), "Invalid UTF-8 (truncated): [195]"),
])
def test_reader_failures_come_once_after_the_records(answers, message):
    failure = f"YamlParseError: YAML parse error: {message}"
    assert drain(stream_of(*answers)) == READ_FAILED + [failure]


def test_an_exception_whose_str_fails_is_still_reported():
    class Odd(Exception):
        def __str__(self):
            raise RuntimeError("no text")

    assert drain(stream_of(Odd())) == [
        "stream_start", "stream_end",
        "YamlParseError: YAML parse error: file read failed: "
        "test_an_exception_whose_str_fails_is_still_reported.<locals>.Odd: "
        "<exception str() failed>"]


def test_parse_failure_is_raised_where_met_and_hides_the_reader_failure():
    assert drain(stream_of(b"[1, 2")) == [
        "stream_start", "document_start", "sequence_start", "scalar 1", "scalar 2",
        "YamlParseError: YAML parse error: unexpected EOF while parsing a flow sequence "
        "at char 5 line 1 column 5"]
    assert drain(stream_of(b"[1, \xff")) == [
        "stream_start", "document_start", "sequence_start", "scalar 1",
        "YamlParseError: YAML parse error: unexpected EOF while parsing a flow sequence "
        "at char 4 line 1 column 4"]


def test_reads_ask_for_chunks_and_take_more_when_given():
    text = "".join(f"k{i}: v{i}\n" for i in range(20000)).encode()
    assert len(text) > 3 * 65536
    reader = Reader(text)  # the whole text at once, whatever was asked
    records = list(korvel.YAML().load_stream(reader))
    assert len(records) == 4 + 2 + 2 * 20000
    assert set(reader.sizes) == {65536}
    assert len(reader.sizes) == 2  # the text, then the end


def test_settings_of_the_yaml_instance_do_not_apply():
    text = b"a: [[1]]\na: 0x10\n"
    plain = list(korvel.YAML().load_stream(Reader(text)))
    for yaml in (korvel.YAML(max_depth=1), korvel.YAML(typ="safe", schema="failsafe")):
        assert list(yaml.load_stream(Reader(text))) == plain


def test_close_repr_and_del_states():
    fresh = stream_of(b"a: 1")
    assert repr(fresh) == "<YamlStream running>"
    next(fresh)
    assert repr(fresh) == "<YamlStream running>"
    assert fresh.close() is None
    assert repr(fresh) == "<YamlStream finished>"
    assert fresh.close() is None
    with pytest.raises(StopIteration):
        next(fresh)

    unread = Reader(b"a: 1")
    closed = korvel.YAML().load_stream(unread)
    closed.close()
    assert drain(closed) == ["end"]
    assert unread.sizes == []  # nothing was read

    done = stream_of(b"a")
    list(done)
    assert repr(done) == "<YamlStream finished>"

    deleted = stream_of(b"a")
    assert deleted.__del__() is None
    assert repr(deleted) == "<YamlStream finished>"
    assert drain(deleted) == ["end"]


def test_close_and_destruction_release_the_file_object():
    for finish in ("close", "del"):
        reader = Reader(b"a: 1")
        alive = weakref.ref(reader)
        stream = korvel.YAML().load_stream(reader)
        next(stream)
        del reader
        if finish == "close":
            stream.close()
        else:
            del stream
        gc.collect()
        assert alive() is None, finish


def test_stream_from_a_path(tmp_path):
    path = tmp_path / "docs.yaml"
    path.write_bytes(b"a: 1\n---\nb: \xc3\xa9\n")
    for arg in (str(path), path):
        got = drain(korvel.YAML().load_stream_file(arg))
        assert [s for s in got if s.startswith("scalar")] == [
            "scalar a", "scalar 1", "scalar b", "scalar \u00e9"]
        assert got[-1] == "end"
    bad = tmp_path / "bad.yaml"
    bad.write_bytes(b"a: 1\n\xff")
    assert drain(korvel.YAML().load_stream_file(bad))[-1] == (
        "YamlParseError: YAML parse error: Invalid UTF-8: [255]")


@pytest.mark.parametrize("call, error, message", [
    (lambda: korvel.YAML().load_stream(1), korvel.YamlTypeError,
     "Expected an object with a read() method"),
    (lambda: korvel.YAML().load_stream_file("/nonexistent/korvel/x.yaml"), OSError,
     "Failed to read file: No such file or directory"),
    (lambda: korvel.YAML().load_stream_file(pathlib.Path("/nonexistent/x.yaml")), OSError,
     "Failed to read file: No such file or directory"),
    (lambda: korvel.YAML().load_stream_file("a\0b"), ValueError, None),
    (lambda: korvel.YAML().load_stream_file(3), TypeError, None),
])
def test_opening_failures(call, error, message):
    with pytest.raises(error) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_reading_a_directory_fails_once_after_the_empty_stream(tmp_path):
    assert drain(korvel.YAML().load_stream_file(tmp_path)) == [
        "stream_start", "stream_end",
        "YamlParseError: YAML parse error: Failed to read file: Is a directory"]


def test_class_is_final_and_not_constructible():
    stream = stream_of(b"")
    cls = type(stream)
    assert cls.__name__ == "YamlStream"
    assert not hasattr(korvel, "YamlStream")
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert iter(stream) is stream
    assert cls.close.__doc__ == "提前终止：停止读取后续 chunk。幂等。"
    assert korvel.YAML.load_stream.__doc__ == (
        "Lazy event iterator: incrementally read from `file_obj` (read() returns str or bytes).")


@pytest.mark.threads
def test_a_second_caller_is_refused_at_once_while_a_read_waits():
    reader = BlockingReader(b"a: 1\n")
    stream = korvel.YAML().load_stream(reader)
    first = []
    worker = threading.Thread(target=lambda: first.append(next(stream)))
    worker.start()
    assert reader.entered.wait(30)
    for call, text in [(lambda: next(stream), "Already borrowed"),
                       (stream.close, "Already borrowed"),
                       (stream.__del__, "Already borrowed"),
                       (lambda: repr(stream), "Already mutably borrowed"),
                       (lambda: iter(stream), "Already mutably borrowed")]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == text
    reader.release.set()
    worker.join(30)
    assert first[0]["type"] == "stream_start"
    assert repr(stream) == "<YamlStream running>"
    assert len(list(stream)) == 7


@pytest.mark.threads
def test_read_can_wait_for_another_thread():
    # The stream's read() waits on an event that only another thread sets:
    # that thread must be able to run while the stream is parsing.
    go = threading.Event()

    class Waiting:
        calls = 0

        def read(self, size):
            Waiting.calls += 1
            if Waiting.calls == 1:
                assert go.wait(30)
                return b"k: v\n"
            return b""

    setter = threading.Timer(0.05, go.set)
    setter.start()
    assert [r["type"] for r in korvel.YAML().load_stream(Waiting())][-1] == "stream_end"
    setter.join()


@pytest.mark.threads
def test_many_threads_on_one_stream_never_crash():
    text = "".join(f"k{i}: [a, {i}]\n" for i in range(5000))
    expected = len(list(korvel.YAML().load_stream(io.StringIO(text))))
    stream = korvel.YAML().load_stream(io.StringIO(text))
    counts = [0] * 4
    refusals = set()
    start = threading.Barrier(4)

    def worker(n):
        start.wait()
        while True:
            try:
                next(stream)
                counts[n] += 1
            except StopIteration:
                return
            except RuntimeError as e:
                refusals.add(str(e))
            try:
                repr(stream)
            except RuntimeError as e:
                refusals.add(str(e))

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sum(counts) == expected
    assert refusals <= {"Already borrowed", "Already mutably borrowed"}
