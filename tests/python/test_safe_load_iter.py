"""safe_load_iter: the documents of a path or a file object, one Python
value at a time, as safe_loads gives them, read in chunks."""
import io
import pathlib
import threading

import pytest

import korvel
from stream_readers import BlockingReader, Reader

TEXTS = [
    "",
    "  \n\n",
    "# only a comment\n",
    "a: 1\n",
    "a: 1\n---\nb: [x, y]\n...\n--- c\n",
    "---\n---\n--- x\n...\n",
    "- &a [1, 2]\n- *a\n--- # between\n- &a {k: v}\n- *a\n",
    "base: &b {x: 1}\nuse:\n  <<: *b\n  y: 2\n---\n[plain, 0x1F, 1.5, true, ~]\n",
    "%YAML 1.2\n--- |\n  block\n  text\n...\n# tail\n",
    "k: \"\\u00e9t\\u00e9\"\n--- 'it''s'\n--- \u00e9t\u00e9 \U0001F600\n",
    "? [a, b]\n: complex key\n---\n!!str 12\n",
]


def sources(text, tmp_path):
    """Every kind of source, each holding `text`."""
    path = tmp_path / "in.yaml"
    path.write_bytes(text.encode())
    return {
        "str path": str(path),
        "pathlib.Path": path,
        "bytes path": bytes(path),
        "binary file": open(path, "rb"),
        "text file": open(path, encoding="utf-8"),
        "StringIO": io.StringIO(text),
        "BytesIO": io.BytesIO(text.encode()),
    }


@pytest.mark.parametrize("text", TEXTS)
def test_values_are_those_of_safe_loads_from_every_source(text, tmp_path):
    expected = korvel.safe_loads(text)
    for kind, source in sources(text, tmp_path).items():
        try:
            assert list(korvel.safe_load_iter(source)) == expected, kind
        finally:
            if hasattr(source, "close"):
                source.close()


def test_aliases_to_a_collection_share_one_object_within_a_document():
    first, second = korvel.safe_load_iter(io.StringIO("- &a [1]\n- *a\n---\n- &a [2]\n- *a\n"))
    assert first == [[1], [1]] and first[0] is first[1]
    assert second == [[2], [2]] and second[0] is second[1]


@pytest.mark.parametrize("encoding", ["utf-16", "utf-16-be", "utf-32-le", "utf-8-sig"])
def test_byte_order_marks(encoding, tmp_path):
    text = "a: \u00e9t\u00e9\n---\n- \U0001F600\n"
    data = text.encode(encoding)
    if encoding in ("utf-16-be", "utf-32-le"):
        data = "\ufeff".encode(encoding) + data
    path = tmp_path / "wide.yaml"
    path.write_bytes(data)
    expected = [{"a": "\u00e9t\u00e9"}, ["\U0001F600"]]
    assert list(korvel.safe_load_iter(path)) == expected
    # A file object's bytes split at every byte still decode.
    pieces = [data[i:i + 1] for i in range(len(data))]
    assert list(korvel.safe_load_iter(Reader(*pieces))) == expected


@pytest.mark.parametrize("text, kwargs, expected", [
    ("a: yes\n---\n- 0o17\n", {"schema": "yaml1.1"}, [{"a": True}, [15]]),
    ("a: yes\n---\n- 0o17\n", {}, [{"a": "yes"}, [15]]),
    ("a: yes\n---\n- 0o17\n", {"schema": "json"}, [{"a": "yes"}, ["0o17"]]),
    ("a: 1\n---\n- 1\n", {"schema": "failsafe"}, [{"a": "1"}, ["1"]]),
    ("{a: 1, a: 2}\n", {"allow_duplicate_keys": True}, [{"a": 2}]),
    ("[[1]]\n---\n[[[1]]]\n", {"max_depth": 3}, [[[1]], [[[1]]]]),
])
def test_loading_options(text, kwargs, expected):
    assert list(korvel.safe_load_iter(io.StringIO(text), **kwargs)) == expected
    assert korvel.safe_loads(text, **kwargs) == expected


# Each text fails in its third document; the first two were yielded by then.
@pytest.mark.parametrize("third, kwargs, exc", [
    ("c: [1\n", {}, korvel.YamlParseError),
    ("{c: 1, c: 2}\n", {}, korvel.YamlDuplicateKeyError),
    ("[[[1]]]\n", {"max_depth": 2}, korvel.YamlMaxDepthError),
    ("c: !!int x\n", {}, korvel.YamlParseError),
])
def test_a_failing_document_raises_after_the_ones_before(third, kwargs, exc):
    text = "a: 1\n---\nb: \u00e9\n---\n" + third
    iterator = korvel.safe_load_iter(io.StringIO(text), **kwargs)
    assert next(iterator) == {"a": 1}
    assert next(iterator) == {"b": "\u00e9"}
    with pytest.raises(exc) as info:
        next(iterator)
    with pytest.raises(exc) as whole:
        korvel.safe_loads(text, **kwargs)
    assert str(info.value) == str(whole.value)
    # Once failed, exhausted.
    with pytest.raises(StopIteration):
        next(iterator)


def test_a_parse_failure_names_its_place_in_the_whole_input():
    iterator = korvel.safe_load_iter(io.StringIO("a: 1\n---\nb: \u00e9\n---\nc: [1\n"))
    with pytest.raises(korvel.YamlParseError) as info:
        list(iterator)
    assert str(info.value) == ("YAML parse error: unexpected EOF while parsing a flow sequence "
                               "at char 24 line 6 column 0")


@pytest.mark.parametrize("answers, yielded, message", [
    ((b"a: 1\n---\nb: 2\n", ValueError("boom")), [{"a": 1}],
     "YAML parse error: file read failed: ValueError: boom"),
    ((ValueError("boom"),), [], "YAML parse error: file read failed: ValueError: boom"),
    ((b"a: 1\n---\nb: 2\n", 42), [{"a": 1}],
     "YAML parse error: Expected str or bytes from file object read()"),
    ((b"a: 1\n---\nb: \xff",), [{"a": 1}], "YAML parse error: Invalid UTF-8: [255]"),
    ((b"a: 1\n---\nb: \xc3",), [{"a": 1}], "YAML parse error: Invalid UTF-8 (truncated): [195]"),
])
def test_read_failures_raise_where_they_are_met(answers, yielded, message):
    iterator = korvel.safe_load_iter(Reader(*answers))
    got = []
    with pytest.raises(korvel.YamlParseError) as info:
        for value in iterator:
            got.append(value)
    assert got == yielded
    assert str(info.value) == message
    with pytest.raises(StopIteration):
        next(iterator)


def test_read_may_return_str_or_bytes_in_any_pieces():
    reader = Reader("a: 1\n-", b"--\nb: [x,", "\u00e9]\n")
    assert list(korvel.safe_load_iter(reader)) == [{"a": 1}, {"b": ["x", "\u00e9"]}]


def test_the_first_document_comes_before_the_input_is_read():
    pieces = [b"first: 1\n"] + [b"---\nmore: %d\n" % i for i in range(100)]
    reader = Reader(*pieces)
    iterator = korvel.safe_load_iter(reader)
    assert len(reader.sizes) == 0
    assert next(iterator) == {"first": 1}
    assert len(reader.sizes) < len(pieces)
    assert sum(1 for _ in iterator) == 100


@pytest.mark.parametrize("source, exc, message", [
    ("a\0b", ValueError, "embedded null byte"),
    (pathlib.Path("a\0b"), ValueError, "embedded null byte"),
    (3, TypeError, "safe_load_iter() argument 'source' must be str, os.PathLike or a file "
                   "object, not int"),
    (None, TypeError, "safe_load_iter() argument 'source' must be str, os.PathLike or a file "
                      "object, not None"),
])
def test_bad_sources(source, exc, message):
    with pytest.raises(exc) as info:
        korvel.safe_load_iter(source)
    assert str(info.value) == message


def test_a_str_is_a_path_never_yaml_text(tmp_path):
    with pytest.raises(OSError):
        korvel.safe_load_iter(str(tmp_path / "a: 1"))
    with pytest.raises(korvel.YamlTypeError):
        korvel.safe_load_iter(io.StringIO(""), schema="nope")


def test_iterator_protocol_and_close(tmp_path):
    iterator = korvel.safe_load_iter(io.StringIO("1\n---\n2\n---\n3\n"))
    assert iter(iterator) is iterator
    assert next(iterator) == 1
    iterator.close()
    iterator.close()
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(iterator)
    with pytest.raises(TypeError):
        type(iterator)()
    with pytest.raises(TypeError):
        class Sub(type(iterator)):
            pass
    assert not hasattr(korvel, type(iterator).__name__)


@pytest.mark.threads
def test_a_second_caller_is_refused_at_once_while_a_read_waits():
    reader = BlockingReader(b"a: 1\n---\nb: 2\n")
    iterator = korvel.safe_load_iter(reader)
    first = []
    worker = threading.Thread(target=lambda: first.append(next(iterator)))
    worker.start()
    assert reader.entered.wait(30)
    for call in (lambda: next(iterator), iterator.close):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == "Already borrowed"
    reader.release.set()
    worker.join(30)
    assert first == [{"a": 1}]
    assert list(iterator) == [{"b": 2}]


def _outcome(load):
    """The values a load gives, or its failure's class and text; NaN made
    comparable."""
    try:
        return repr(load())
    except ValueError as e:  # every load failure is one
        return type(e).__name__, str(e)


def test_every_suite_case_reads_as_safe_loads_reads_it(shared_dir):
    # Inputs of the suite, valid and not, read in small pieces: the same
    # documents, or the same failure at the same place in the whole input.
    root = shared_dir / "yaml-test-suite"
    differ = {}
    count = 0
    for case in sorted(root.rglob("in.yaml")):
        data = case.read_bytes()
        count += 1
        whole = _outcome(lambda: korvel.safe_loads(data.decode("utf-8")))
        pieces = [data[i:i + 7] for i in range(0, len(data), 7)]
        one_by_one = _outcome(lambda: list(korvel.safe_load_iter(Reader(*pieces))))
        if one_by_one != whole:
            differ[str(case.parent.relative_to(root))] = (whole, one_by_one)
    assert count > 300
    assert differ == {}
