"""parse_stream: the events of a whole text as dicts, to a callback or
through a StreamIterator."""
import threading

import pytest

import korvel

KEYS = ["line", "column", "type", "value", "style", "anchor", "tag"]


def rec(type_, line=0, column=0, value=None, style=None, anchor=None, tag=None):
    return {"line": line, "column": column, "type": type_, "value": value, "style": style,
            "anchor": anchor, "tag": tag}


def body(text):
    """(type, value, style, anchor, tag) of the records inside the document."""
    return [(r["type"], r["value"], r["style"], r["anchor"], r["tag"])
            for r in korvel.parse_stream(text)
            if not r["type"].startswith(("stream_", "document_"))]


def test_a_mapping_gives_every_record_with_seven_keys_in_order():
    records = list(korvel.parse_stream("a: 1"))
    assert records == [
        rec("stream_start"),
        rec("document_start"),
        rec("mapping_start"),
        rec("scalar", value="a", style="plain"),
        rec("scalar", column=3, value="1", style="plain"),
        rec("mapping_end", line=1),
        rec("document_end", line=1),
        rec("stream_end", line=1),
    ]
    assert all(list(r) == KEYS for r in records)


@pytest.mark.parametrize("text, expected", [
    # Anchors and aliases carry the names the text gives them.
    ("x: &a 1\ny: *a", [("mapping_start", None, None, None, None),
                        ("scalar", "x", "plain", None, None),
                        ("scalar", "1", "plain", "a", None),
                        ("scalar", "y", "plain", None, None),
                        ("alias", "a", None, None, None),
                        ("mapping_end", None, None, None, None)]),
    ("&a [1]", [("sequence_start", None, None, "a", None),
                ("scalar", "1", "plain", None, None),
                ("sequence_end", None, None, None, None)]),
    ("!!str x", [("scalar", "x", "plain", None, "!!str")]),
    ("--- !x {}", [("mapping_start", None, None, None, "!x"),
                   ("mapping_end", None, None, None, None)]),
    ("['a', \"b\", c]", [("sequence_start", None, None, None, None),
                         ("scalar", "a", "single_quoted", None, None),
                         ("scalar", "b", "double_quoted", None, None),
                         ("scalar", "c", "plain", None, None),
                         ("sequence_end", None, None, None, None)]),
    ("- |\n  l\n- >\n  f\n", [("sequence_start", None, None, None, None),
                              ("scalar", "l\n", "literal", None, None),
                              ("scalar", "f\n", "folded", None, None),
                              ("sequence_end", None, None, None, None)]),
    ("a: 1 # note", [("mapping_start", None, None, None, None),
                     ("scalar", "a", "plain", None, None),
                     ("scalar", "1", "plain", None, None),
                     ("comment", "note", "inline", None, None),
                     ("mapping_end", None, None, None, None)]),
    # Of two standalone comments with nothing between them, the later stays.
    ("- a\n# one\n# two\n- b", [("sequence_start", None, None, None, None),
                                ("scalar", "a", "plain", None, None),
                                ("scalar", "b", "plain", None, None),
                                ("comment", "two", "standalone", None, None),
                                ("sequence_end", None, None, None, None)]),
])
def test_record_fields(text, expected):
    assert body(text) == expected


def test_standalone_comment_waits_for_the_next_boundary_and_takes_its_position():
    records = list(korvel.parse_stream("a: 1\n# note\nb: 2"))
    assert [(r["type"], r["value"]) for r in records] == [
        ("stream_start", None), ("document_start", None), ("mapping_start", None),
        ("scalar", "a"), ("scalar", "1"), ("scalar", "b"), ("scalar", "2"),
        ("comment", "note"), ("mapping_end", None), ("document_end", None), ("stream_end", None)]
    comment, mapping_end = records[7], records[8]
    assert comment["style"] == "standalone"
    assert (comment["line"], comment["column"]) == (mapping_end["line"], mapping_end["column"])


@pytest.mark.parametrize("yaml", [b"a: \xc3\xa9", bytearray(b"a: \xc3\xa9"),
                                  list(b"a: \xc3\xa9"), "a: \u00e9",
                                  "a: \u00e9".encode("utf-16")])
def test_str_and_bytes_like_input(yaml):
    assert body(yaml)[2] == ("scalar", "\u00e9", "plain", None, None)


@pytest.mark.parametrize("text", ["", "   ", "\n\t\n", "\u3000"])
def test_blank_text_gives_nothing(text):
    assert list(korvel.parse_stream(text)) == []
    calls = []
    assert korvel.parse_stream(text, on_event=lambda r: calls.append(r) or True) is None
    assert calls == []


@pytest.mark.parametrize("call, error, message", [
    (lambda: korvel.parse_stream("[1, 2"), korvel.YamlParseError,
     "YAML parse error: unexpected EOF while parsing a flow sequence at char 5 line 1 column 5"),
    # The parse failure wins over the depth.
    (lambda: korvel.parse_stream("[[[1]], [2", max_depth=1), korvel.YamlParseError,
     "YAML parse error: unexpected EOF while parsing a flow sequence at char 10 line 1 column 10"),
    (lambda: korvel.parse_stream("a: [1]", max_depth=1), korvel.YamlMaxDepthError,
     "Maximum YAML depth exceeded (max=1)"),
    (lambda: korvel.parse_stream(b"\xffa"), korvel.YamlParseError,
     "Invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"),
    (lambda: korvel.parse_stream(3), korvel.YamlTypeError, "Expected str or bytes"),
    (lambda: korvel.parse_stream("a", max_depth=-1), OverflowError,
     "parse_stream() argument 'max_depth' must be non-negative"),
    (lambda: korvel.parse_stream("a", on_event=lambda r: 1), TypeError,
     "on_event must return bool, not int"),
])
def test_failures(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert str(info.value) == message


def test_depth_counts_nested_collections_only():
    assert [r["type"] for r in korvel.parse_stream("x", max_depth=0)][2] == "scalar"
    assert len(list(korvel.parse_stream("[[1], [2]]", max_depth=2))) == 12


def test_no_callback_on_failure():
    calls = []
    with pytest.raises(korvel.YamlParseError):
        korvel.parse_stream("[1, 2", on_event=lambda r: calls.append(r) or True)
    with pytest.raises(korvel.YamlMaxDepthError):
        korvel.parse_stream("[[1]]", on_event=lambda r: calls.append(r) or True, max_depth=1)
    assert calls == []


def test_callback_gets_every_record_until_it_answers_false():
    seen = []
    assert korvel.parse_stream("a: 1", on_event=lambda r: seen.append(r) or True) is None
    assert seen == list(korvel.parse_stream("a: 1"))

    answers = iter([True, True, False, True])
    stopped = []
    korvel.parse_stream("a: 1", on_event=lambda r: stopped.append(r["type"]) or next(answers))
    assert stopped == ["stream_start", "document_start", "mapping_start"]


def test_callback_exception_propagates_and_stops_delivery():
    seen = []

    def callback(record):
        seen.append(record["type"])
        if record["type"] == "document_start":
            raise KeyError("stop here")
        return True

    with pytest.raises(KeyError, match="stop here"):
        korvel.parse_stream("a: 1", on_event=callback)
    assert seen == ["stream_start", "document_start"]


def test_callback_may_answer_with_a_numpy_bool():
    numpy = pytest.importorskip("numpy")
    seen = []
    korvel.parse_stream("a: 1", on_event=lambda r: seen.append(r) or numpy.bool_(len(seen) < 2))
    assert len(seen) == 2


def test_iterator_is_exhausted_for_good_and_builds_new_dicts():
    it = korvel.parse_stream("a")
    assert iter(it) is it
    first = next(it)
    first["type"] = "changed"
    assert [r["type"] for r in it] == ["document_start", "scalar", "document_end", "stream_end"]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)
        with pytest.raises(StopIteration):
            it.__next__()


def test_iterator_class_is_final_and_not_constructible():
    assert korvel.StreamIterator.__doc__ == (
        "YAML event stream iterator, yielding parsed events one by one.")
    assert korvel.StreamIterator.__next__.__doc__ == (
        "Yield the next event dict; return `None` when the stream ends.")
    with pytest.raises(TypeError):
        korvel.StreamIterator()
    with pytest.raises(TypeError):
        type("Sub", (korvel.StreamIterator,), {})


def test_iterator_shared_by_threads_hands_each_record_out_once():
    text = "".join(f"k{i}: [a, b, {i}]\n" for i in range(3000))
    expected = list(korvel.parse_stream(text))
    it = korvel.parse_stream(text)
    got = [[] for _ in range(4)]
    refusals = []
    start = threading.Barrier(4)

    def worker(out):
        start.wait()
        while True:
            try:
                out.append(next(it))
            except StopIteration:
                return
            except RuntimeError as e:
                refusals.append(str(e))

    threads = [threading.Thread(target=worker, args=(out,)) for out in got]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    def key(record):
        return tuple(str(record[k]) for k in KEYS)

    delivered = sorted((r for out in got for r in out), key=key)
    assert delivered == sorted(expected, key=key)
    position = {key(r): i for i, r in enumerate(expected)}
    for out in got:  # each thread saw its records in stream order
        assert sorted(out, key=lambda r: position[key(r)]) == out
    assert set(refusals) <= {"Already borrowed"}
