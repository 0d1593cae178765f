"""YAML front matter of Markdown texts: the header between two delimiter
lines at the start, loaded, and the body after it."""
import pytest

import korvel


@pytest.mark.parametrize("text, header, body", [
    ("---\ntitle: Hello\n---\n\n# Body\n", {"title": "Hello"}, "# Body"),
    ("---\r\na: 1\r\n---\r\nText\r\n", {"a": 1}, "Text"),
    ("\n\n  \t---\nk: v\n---\nB", {"k": "v"}, "B"),
    # a byte order mark is not white space: no front matter
    ("\ufeff---\na: 1\n---\nB", None, "\ufeff---\na: 1\n---\nB"),
    ("---\na: 1\n", None, "---\na: 1\n"),  # not closed
    ("  # Title\n\nText  ", None, "# Title\n\nText  "),  # none: left-trimmed only
    ("---\n---\nText", None, "---\n---\nText"),  # blank header: delimiters stay
    ("---\n  \n...\nText", None, "---\n  \n...\nText"),
    ("---\n# note\n---\nText", None, "Text"),  # a comment-only header loads as None
    ("---\n- 1\n- 2\n---\nbody", [1, 2], "body"),
    ("---\nplain\n---\n", "plain", ""),
    ("---  \ndate: 2020\n... \t\nrest\n", {"date": 2020}, "rest"),
    # delimiters stand on their own lines: a «---» inside a value is text
    ("---\ntitle: Pre---Post\n---\nBody", {"title": "Pre---Post"}, "Body"),
    ("---\na: x---y\n---\n", {"a": "x---y"}, ""),
    # a block scalar that ends the header keeps its line break
    ("---\ntext: |\n  ---x\n---\nB", {"text": "---x\n"}, "B"),
    ("---\nkeep: |+\n  x\n\n---\nB", {"keep": "x\n\n"}, "B"),
    ("----\na: 1\n---\nB", None, "----\na: 1\n---\nB"),  # «----» opens nothing
    ("---", None, "---"),
    ("", None, ""),
    ("   \n", None, ""),
])
def test_front_matter(text, header, body):
    assert korvel.read_markdown_str(text) == (header, body)


def test_schema_and_depth():
    assert korvel.read_markdown_str("---\nn: 12\n---\n", schema="failsafe") == ({"n": "12"}, "")
    with pytest.raises(korvel.YamlTypeError):
        korvel.read_markdown_str("", schema="nope")  # the name is checked first
    with pytest.raises(korvel.YamlMaxDepthError):
        korvel.read_markdown_str("---\na: [[1]]\n---\n", max_depth=2)
    with pytest.raises(korvel.YamlDuplicateKeyError):
        korvel.read_markdown_str("---\na: 1\na: 2\n---\n")
    # positions count within the header
    with pytest.raises(korvel.YamlParseError, match="at char 11 line 3 column 0"):
        korvel.read_markdown_str("\n\n---\na: 1\nb: [1\n---\nbody")


def test_read_markdown_reads_a_file(tmp_path):
    path = tmp_path / "post.md"
    path.write_text("---\ntitle: Hi\ntags: [a, b]\n---\n\nText\n", encoding="utf-8")
    assert korvel.read_markdown(path) == ({"title": "Hi", "tags": ["a", "b"]}, "Text")
    assert korvel.read_markdown(str(path), schema="failsafe")[0] == {"title": "Hi",
                                                                     "tags": ["a", "b"]}
    with pytest.raises(OSError, match="No such file"):
        korvel.read_markdown(tmp_path / "missing.md")
    (tmp_path / "latin1.md").write_bytes(b"---\na: \xe9\n---\n")
    with pytest.raises(OSError):
        korvel.read_markdown(tmp_path / "latin1.md")
    with pytest.raises(TypeError):
        korvel.read_markdown_str(b"---\na: 1\n---\n")
