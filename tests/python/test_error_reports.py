"""Errors a user can act on: where the mistake is (lineno/colno/pos, as
json.JSONDecodeError gives them) and a note showing the source line with a
caret, and where it helps the place a construct was opened."""

import io
import json
import pathlib
import traceback

import pytest

import korvel

# Ten everyday mistakes, and one that is no mistake in YAML. Each row: the
# text, the class raised, str(e), (lineno, colno, pos) and the note.
MISTAKES = [
    (
        "tab in the indentation",
        "a:\n\tb: 1\n",
        korvel.YamlParseError,
        "YAML parse error: tabs disallowed within this context (block indentation)"
        " at char 4 line 2 column 1",
        (2, 2, 4),
        " 2 | \tb: 1\n   | \t^\n   | ^ a tab indents this line",
    ),
    (
        "unclosed quote",
        'name: "inventory\nport: 80\n',
        korvel.YamlParseError,
        "YAML parse error: invalid indentation in multiline quoted scalar"
        " at char 17 line 2 column 0",
        (2, 1, 17),
        ' 2 | port: 80\n   | ^\n 1 | name: "inventory\n   |       ^ the quote opened here',
    ),
    (
        "unclosed bracket",
        "ports: [80, 443\nhost: a\n",
        korvel.YamlParseError,
        "YAML parse error: invalid indentation in flow construct at char 16 line 2 column 0",
        (2, 1, 16),
        " 2 | host: a\n   | ^\n 1 | ports: [80, 443\n   |        ^ the bracket opened here",
    ),
    (
        "missing colon",
        "a: 1\nb\nc: 3\n",
        korvel.YamlParseError,
        "YAML parse error: simple key expected ':' at char 5 line 2 column 0",
        (2, 1, 5),
        " 2 | b\n   | ^",
    ),
    (
        "bad indentation",
        "a:\n  b: 1\n c: 2\n",
        korvel.YamlParseError,
        "YAML parse error: while parsing a block mapping, did not find expected key"
        " at char 11 line 3 column 1",
        (3, 2, 11),
        " 3 |  c: 2\n   |  ^",
    ),
    (
        "duplicate key",
        "name: a\nport: 1\nname: b\n",
        korvel.YamlDuplicateKeyError,
        "duplicate key: name",
        (3, 1, 16),
        " 3 | name: b\n   | ^\n 1 | name: a\n   | ^ first defined here",
    ),
    (
        "unknown alias",
        "base: &base {a: 1}\nuse: *bsae\n",
        korvel.YamlParseError,
        "YAML parse error: while parsing node, found unknown anchor at char 24 line 2 column 5",
        (2, 6, 24),
        " 2 | use: *bsae\n   |      ^ no anchor `bsae` before this alias",
    ),
    (
        "stray dash",
        "a: 1\n- b\n",
        korvel.YamlParseError,
        "YAML parse error: while parsing a block mapping, did not find expected key"
        " at char 5 line 2 column 0",
        (2, 1, 5),
        " 2 | - b\n   | ^",
    ),
    (
        "entry left empty in flow",
        "{a: 1,, b: 2}\n",
        korvel.YamlParseError,
        "YAML parse error: while parsing a node, did not find expected node content"
        " at char 6 line 1 column 6",
        (1, 7, 6),
        " 1 | {a: 1,, b: 2}\n   |       ^",
    ),
    (
        "invalid escape",
        'path: "C:\\data\\q"\n',
        korvel.YamlParseError,
        "YAML parse error: while parsing a quoted scalar, found unknown escape character"
        " at char 9 line 1 column 9",
        (1, 10, 9),
        ' 1 | path: "C:\\data\\q"\n   |          ^ `\\d` is not an escape sequence',
    ),
]


@pytest.mark.parametrize(
    "text, cls, message, place, note", [row[1:] for row in MISTAKES], ids=[r[0] for r in MISTAKES]
)
def test_everyday_mistakes_point_at_the_mistake(text, cls, message, place, note):
    with pytest.raises(cls) as info:
        korvel.safe_load(text)
    e = info.value
    assert str(e) == message
    assert (e.lineno, e.colno, e.pos) == place
    assert e.__notes__ == [note]
    # A document reads the same text and reports it the same way.
    with pytest.raises(cls) as again:
        korvel.parse(text)
    assert (again.value.lineno, again.value.colno, again.value.pos) == place
    assert again.value.__notes__ == [note]


REAL_ERRORS = pathlib.Path(__file__).parent / "fixtures" / "real-errors"

# Files published packages keep to test their own reports (origins in
# fixtures/real-errors/ORIGIN.md).
REAL_MISTAKES = [
    (
        "cfn-lint/test/fixtures/templates/bad/duplicate.yaml",
        korvel.YamlDuplicateKeyError,
        (13, 3, 276),
        " 13 |   mySnsTopic:\n    |   ^\n  3 |   mySnsTopic:\n    |   ^ first defined here",
    ),
    (
        "cfn-lint/test/fixtures/templates/bad/core/config_invalid_yaml.yaml",
        korvel.YamlParseError,
        (8, 7, 111),
        " 8 |       - us-east-1\n   |       ^",
    ),
    (
        "cfn-lint/test/fixtures/templates/bad/template.yaml",
        korvel.YamlParseError,
        (12, 9, 232),
        " 12 |         - Key: ThisIs\n    |         ^",
    ),
]


@pytest.mark.parametrize(
    "name, cls, place, note", REAL_MISTAKES, ids=[r[0].split("/")[-1] for r in REAL_MISTAKES]
)
def test_real_files_with_mistakes(name, cls, place, note):
    path = REAL_ERRORS / name
    # Whole, and one document at a time from the file.
    for load in (korvel.safe_loads, lambda text: list(korvel.safe_load_iter(path))):
        with pytest.raises(cls) as info:
            load(path.read_text())
        assert (info.value.lineno, info.value.colno, info.value.pos) == place
        assert info.value.__notes__ == [note]


def test_a_key_without_a_value_in_flow_is_null_not_a_mistake():
    assert korvel.safe_load("{name: x, port}\n") == {"name": "x", "port": None}


def test_places_agree_with_the_message_and_with_pythons_json_decoder():
    text = '{"a": [1, 2,, 3]}'
    with pytest.raises(json.JSONDecodeError) as theirs:
        json.loads(text)
    with pytest.raises(korvel.YamlParseError) as ours:
        korvel.from_json(text)
    assert (ours.value.lineno, ours.value.colno, ours.value.pos) == (
        theirs.value.lineno,
        theirs.value.colno,
        theirs.value.pos,
    )
    assert ours.value.__notes__ == [' 1 | {"a": [1, 2,, 3]}\n   |             ^']


def test_the_traceback_shows_the_note_under_the_message():
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load("a: [1, 2\nb: 3\n")
    shown = "".join(traceback.format_exception(info.value))
    assert shown.endswith(
        "YAML parse error: invalid indentation in flow construct at char 9 line 2 column 0\n"
        " 2 | b: 3\n   | ^\n 1 | a: [1, 2\n   |    ^ the bracket opened here\n"
    )


def test_a_failure_in_a_later_document_counts_in_the_whole_input():
    text = "a: 1\n---\nb: 2\n---\nc: 1\nc: 2\n"
    for source in (io.StringIO(text), io.BytesIO(text.encode())):
        it = korvel.safe_load_iter(source)
        assert next(it) == {"a": 1}
        assert next(it) == {"b": 2}
        with pytest.raises(korvel.YamlDuplicateKeyError) as info:
            next(it)
        e = info.value
        assert (e.lineno, e.colno, e.pos) == (6, 1, 23)
        assert e.__notes__ == [" 6 | c: 2\n   | ^\n 5 | c: 1\n   | ^ first defined here"]
    with pytest.raises(korvel.YamlDuplicateKeyError) as whole:
        korvel.safe_loads(text)
    assert (whole.value.lineno, whole.value.pos) == (6, 23)


def test_quote_opened_in_a_later_document():
    text = 'a: 1\n---\nb: "open\nc: 2\n'
    with pytest.raises(korvel.YamlParseError) as info:
        list(korvel.safe_load_iter(io.StringIO(text)))
    e = info.value
    assert (e.lineno, e.colno) == (4, 1)
    assert e.__notes__ == [' 4 | c: 2\n   | ^\n 3 | b: "open\n   |    ^ the quote opened here']


def test_a_value_a_tag_refuses_has_its_place():
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load("a: 1\nb: !!int abc\n")
    assert (info.value.lineno, info.value.colno, info.value.pos) == (2, 4, 8)
    assert info.value.__notes__ == [" 2 | b: !!int abc\n   |    ^"]
    # In a later document read on its own, the place is the whole input's.
    it = korvel.safe_load_iter(io.StringIO("a: 1\n---\nb: !!int abc\n"))
    assert next(it) == {"a": 1}
    with pytest.raises(korvel.YamlParseError) as later:
        next(it)
    assert str(later.value).endswith("at char 12 line 3 column 3")
    assert (later.value.lineno, later.value.colno, later.value.pos) == (3, 4, 12)
    assert later.value.__notes__ == [" 3 | b: !!int abc\n   |    ^"]


def test_failures_without_a_place_have_none():
    assert (korvel.YamlParseError("x").lineno, korvel.YamlDuplicateKeyError("x").pos) == (
        None,
        None,
    )
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.parse_stream(b"a: \xff\n")
    assert (info.value.lineno, info.value.colno, info.value.pos) == (None, None, None)
    assert not hasattr(info.value, "__notes__")


def test_hints_follow_the_language():
    korvel.set_language("ja-JP")
    with pytest.raises(korvel.YamlDuplicateKeyError) as info:
        korvel.safe_load("a: 1\na: 2\n")
    assert info.value.__notes__ == [" 2 | a: 2\n   | ^\n 1 | a: 1\n   | ^ 最初の定義はここです"]


def test_a_long_line_is_shown_around_the_mistake():
    numbers = ", ".join(str(i) for i in range(200))
    text = f"[{numbers},, {numbers}]"
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load(text)
    (note,) = info.value.__notes__
    line, caret = note.split("\n")
    assert line.startswith(" 1 | \u2026") and line.endswith("\u2026")
    assert len(line) < 120
    assert line[caret.index("^")] == ","
