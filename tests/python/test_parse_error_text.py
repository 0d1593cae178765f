"""The exact text of YamlParseError: made at the boundary from the parser's
code and position, in English whatever the language."""
import pytest

import korvel

LOADERS = [
    korvel.safe_load,
    korvel.parse,
    korvel.parse_all_docs,
    lambda text: korvel.YAML().parse(text.encode()),
]


@pytest.mark.parametrize("text, detail", [
    ("a: 'x", "unclosed quote at char 3 line 1 column 3"),
    # Positions count characters: "é" is two bytes, one character.
    ("é: 'x", "unclosed quote at char 3 line 1 column 3"),
    ("a: 1\n---\nb: 'x", "unclosed quote at char 12 line 3 column 3"),
    ("[a}", "mismatched bracket '[' closed by '}' at char 2 line 1 column 2"),
    ("{a]", "mismatched bracket '{' closed by ']' at char 2 line 1 column 2"),
    ("a: @x", "unexpected character: `@' at char 3 line 1 column 3"),
    ("[a, |]", "unexpected character: `|' at char 4 line 1 column 4"),
    # The end of a text without a final line break lies on its last line.
    ("[a, b", "unexpected EOF while parsing a flow sequence at char 5 line 1 column 5"),
    ("[", "unexpected EOF while parsing a flow sequence at char 1 line 1 column 1"),
    ("a: 1\nb: {é: [", "unexpected EOF while parsing a flow sequence at char 13 line 2 "
                       "column 8"),
    ("a: [1\n", "unexpected EOF while parsing a flow sequence at char 6 line 2 column 0"),
    ("a: \x01", "input decoding error: control characters are not allowed at char 3 line 1 "
                "column 3"),
    ('"\\uD800x"', "while parsing a quoted scalar, found high surrogate without following low "
                   "surrogate at char 1 line 1 column 1"),
])
@pytest.mark.parametrize("load", LOADERS)
def test_parse_error_text(load, text, detail):
    with pytest.raises(korvel.YamlParseError) as info:
        load(text)
    assert str(info.value) == "YAML parse error: " + detail


def test_parse_error_text_stays_english():
    korvel.set_language("ko-KR")
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load("a: 'x")
    assert str(info.value) == "YAML parse error: unclosed quote at char 3 line 1 column 3"
