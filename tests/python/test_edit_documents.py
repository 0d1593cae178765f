"""Edits of whole documents: a document of a stream keeps the rest of the
stream, the tree and the text agree after style, chomping, root and depth
edits, and template files (comments only, or an empty or null root) take
their first key without losing their comments."""

import re

import pytest

import korvel


def assert_text_matches_tree(doc, index=None):
    """The text parses back to the tree: the document alone, or document
    `index` of the stream the text holds."""
    text = doc.source()
    if index is None:
        assert korvel.safe_load(text) == doc.to_dict()
    else:
        assert korvel.safe_loads(text)[index] == doc.to_dict()
    return text


# ---------------------------------------------------------------------------
# A document of a stream keeps the other documents


# (text before the document's body, body, text after it, document index,
#  edit that is written back by re-emitting the document)
STREAM_EDITS = [
    ("---", "\n- a: 1\n", "---\n- b: 2\n", 0, lambda d: d._set_path([0, "a"], "E")),
    ("%YAML 1.2\n---", "\na: [1, 2]\n", "...\n%YAML 1.2\n---\nb: 2\n", 0,
     lambda d: d._append_path(["a"], 3)),
    ("a: 1\n---", "\nb:\n- x\n", "---\nc: 3\n", 1, lambda d: d._set_path(["b", 0], "y")),
    ("a: 1\n---", " !foo\n{k: v}\n", "...\n# tail\n", 1, lambda d: d._set_path(["k"], "w")),
    ("", "# head\nx: {a: 1}\n", "---\ny: 2\n", 0, lambda d: d._set_path(["x", "a"], 2)),
    ("a: 1\n---", "\nb: 2\n", "--- |\n  text\n", 1, lambda d: d._set_path([], {"z": [1]})),
    ("", "a: 1\n", "---\nb: 2\n", 0, lambda d: d._set_flow_style_path([], True)),
    ("a: 1\n...\n", "b: [1]\n", "...\n---\nc: 3\n", 1, lambda d: d._delete_path(["b", 0])),
    # the root keeps the comment above the marker after a comment line comes
    # below the marker: re-emitted, it is still not written there again
    ("a: 1\nb: [1, 2]\n# before 1\n---", "\ns: |\n  text\n", "---\na: 1\nb: [1, 2]\n", 1,
     lambda d: (d._set_path([], [1, 2]), d._set_comment_path([0], "note"), d.source(),
                d._set_path([], 5))),
    ("a: 1\n...\n# x\n# y\n---", "\n- 1\n- 2\n", "", 1,
     lambda d: (d._set_comment_path([0], "note"), d.source(), d._set_path([0], 5))),
    # a comment after the «...» before a bare document is read as that
    # document's, but its line, marker and all, is the document before's
    ("a\n... #c\n", "  : - \n", "", 1, lambda d: d._set_path(["", -1], None)),
]


@pytest.mark.parametrize("before, body, after, index, edit", STREAM_EDITS)
def test_a_re_emitted_document_keeps_the_rest_of_the_stream(before, body, after, index, edit):
    stream = before + body + after
    originals = korvel.safe_loads(stream)
    doc = korvel.parse_all_docs(stream)[index]
    edit(doc)
    text = assert_text_matches_tree(doc, index)
    assert text.startswith(before) and text.endswith(after)
    values = korvel.safe_loads(text)
    assert len(values) == len(originals)
    assert [v for i, v in enumerate(values) if i != index] == \
        [v for i, v in enumerate(originals) if i != index]
    # Every comment of the edited document is written once, and the comments
    # around it are not written into it.
    for comment in re.findall(r"#.*", body):
        assert text.count(comment) == 1
    for comment in re.findall(r"#.*", before + after):
        assert text.count(comment) == stream.count(comment), text


def test_a_comment_above_the_marker_is_not_repeated_below_it():
    stream = "a: [1]\n# about b\n---\nb: [2]\n"
    doc = korvel.parse_all_docs(stream)[1]
    doc._append_path(["b"], 3)
    text = assert_text_matches_tree(doc, 1)
    assert text.startswith("a: [1]\n# about b\n---")
    assert text.count("# about b") == 1


def test_edits_after_a_flush_and_a_reparse_keep_the_stream():
    stream = "a: 1\n---\nb: 2\n---\nc: [3]\n"
    docs = korvel.parse_all_docs(stream)
    middle = docs[1]
    middle["b"] = 5
    assert middle.source() == "a: 1\n---\nb: 5\n---\nc: [3]\n"
    middle["b"] = 6  # splice mode ended with the flush: written back by re-emitting
    assert assert_text_matches_tree(middle, 1) == "a: 1\n---\nb: 6\n---\nc: [3]\n"
    middle.reparse()
    assert middle.to_dict() == {"b": 6}
    last = docs[2]
    last._append_path(["c"], 4)
    assert assert_text_matches_tree(last, 2) == "a: 1\n---\nb: 2\n---\nc: [3, 4]\n"


def test_rolling_back_a_stream_edit_restores_the_stream():
    stream = "a: 1\n---\nb: [2]\n"
    doc = korvel.parse_all_docs(stream)[1]
    with pytest.raises(RuntimeError):
        with doc:
            doc._append_path(["b"], 3)
            assert doc.source() == "a: 1\n---\nb: [2, 3]\n"
            raise RuntimeError("undo")
    assert doc.source() == stream
    doc._append_path(["b"], 4)
    assert assert_text_matches_tree(doc, 1) == "a: 1\n---\nb: [2, 4]\n"


# ---------------------------------------------------------------------------
# Tree and text agree


def presentation(doc, path):
    return doc._get_scalar_style(path), doc._get_chomping(path)


# (source, path, setter, argument)
PRESENTATION_EDITS = [
    ("a: |\n  t\n", ["a"], "_set_chomping_path", "strip"),
    ("a: |-\n  t\n", ["a"], "_set_chomping_path", "keep"),
    ("a: >+\n  t\n\n", ["a"], "_set_chomping_path", "clip"),
    ("a: x\n", ["a"], "_set_chomping_path", "keep"),
    ("a: '123'\n", ["a"], "_set_scalar_style_path", "plain"),
    ("a: 'true'\n", ["a"], "_set_scalar_style_path", "plain"),
    ("a: ''\n", ["a"], "_set_scalar_style_path", "plain"),
    ("a: 123\n", ["a"], "_set_scalar_style_path", "double_quoted"),
    ("a: null\n", ["a"], "_set_scalar_style_path", "single_quoted"),
    ("a: !!str 12\n", ["a"], "_set_scalar_style_path", "folded"),
    ("a: x y\n", ["a"], "_set_scalar_style_path", "literal"),
    ("a: |\n  x\n  y\n", ["a"], "_set_scalar_style_path", "plain"),
    ("a: |\n  x\n\n  y\n", ["a"], "_set_scalar_style_path", "folded"),
    ("a: 'p: q'\n", ["a"], "_set_scalar_style_path", "plain"),
    ("a: \"x\\ry\"\n", ["a"], "_set_scalar_style_path", "literal"),
    ("a: [x, y]\n", ["a", 0], "_set_scalar_style_path", "literal"),
    ("- \"a\\nb\"\n", [0], "_set_scalar_style_path", "single_quoted"),
    ("|\n  root\n", [], "_set_chomping_path", "keep"),
]


@pytest.mark.parametrize("source, path, setter, argument", PRESENTATION_EDITS)
def test_style_and_chomping_keep_the_value_and_show_in_the_text(source, path, setter, argument):
    doc = korvel.parse(source)
    value = doc.to_dict()
    getattr(doc, setter)(path, argument)
    assert doc._revision() == 1
    assert doc.to_dict() == value
    text = assert_text_matches_tree(doc)
    assert presentation(korvel.parse(text), path) == presentation(doc, path)


# (source, path, setter, argument, presentation afterwards)
APPLIED_PRESENTATION = [
    ("a: x y\n", ["a"], "_set_scalar_style_path", "literal", ("literal", "strip")),
    ("a: x\n", ["a"], "_set_scalar_style_path", "double_quoted", ("double_quoted", "clip")),
    ("a: '123'\n", ["a"], "_set_scalar_style_path", "double_quoted", ("double_quoted", "clip")),
    ("a: |-\n  x\n", ["a"], "_set_scalar_style_path", "plain", ("plain", "clip")),
    ("a: '123'\n", ["a"], "_set_scalar_style_path", "plain", ("single_quoted", "clip")),
    ("a: |\n  t\n", ["a"], "_set_chomping_path", "strip", ("literal", "clip")),
    ("a: |\nb: 1\n", ["a"], "_set_chomping_path", "keep", ("literal", "keep")),
]


@pytest.mark.parametrize("source, path, setter, argument, expected", APPLIED_PRESENTATION)
def test_what_a_presentation_edit_leaves(source, path, setter, argument, expected):
    doc = korvel.parse(source)
    getattr(doc, setter)(path, argument)
    assert presentation(doc, path) == expected


# (source, root edit, insertion)
ROOT_EDITS_THEN_INSERT = [
    ("- 1\n- 2\n", lambda d: d._set_tag_path([], "!bar"), lambda d: d._insert_path([], 0, "x")),
    ("- 1\n", lambda d: d._set_anchor_path([], "top"), lambda d: d._insert_path([], 0, [1])),
    ("- 1\n", lambda d: d._set_comment_path([], "top"), lambda d: d._insert_path([], 0, 0)),
    ("a: 1\n", lambda d: d._set_tag_path([], "!m"), lambda d: d._set_path(["b"], 2)),
    ("b: 1\na: 2\n", lambda d: d._sort_keys_path([]), lambda d: d._set_path(["c"], 3)),
]


@pytest.mark.parametrize("source, root_edit, insertion", ROOT_EDITS_THEN_INSERT)
def test_an_insertion_after_a_root_edit_writes_text_that_parses(source, root_edit, insertion):
    doc = korvel.parse(source)
    root_edit(doc)
    insertion(doc)
    text = assert_text_matches_tree(doc)
    tagged = korvel.parse(text)
    assert (tagged._get_tag([]), tagged._get_anchor([])) == \
        (doc._get_tag([]), doc._get_anchor([]))


LIMIT = 1000


def nested_flow(depth, inner=""):
    return "[" * depth + inner + "]" * depth + "\n"


# (text, edit): documents at the default depth limit, edits that would be
# written back by re-emitting the whole tree
AT_THE_LIMIT = [
    (nested_flow(LIMIT), lambda d: d._set_path([0] * (LIMIT - 1), [1])),
    (nested_flow(LIMIT, "1"), lambda d: d._set_path([0] * (LIMIT - 1), 2)),
    (nested_flow(LIMIT, "1"), lambda d: d._set_comment_path([], "c")),
    (nested_flow(LIMIT - 1), lambda d: d._set_path([0] * (LIMIT - 2), [[1]])),
    ("a: " + nested_flow(LIMIT - 1, "1"), lambda d: d._set_path(["b"], [1])),
]


def same_value(a, b):
    """Equality of nested lists and dicts deeper than Python's recursion limit."""
    pending = [(a, b)]
    while pending:
        x, y = pending.pop()
        if type(x) is not type(y):
            return False
        if isinstance(x, list):
            if len(x) != len(y):
                return False
            pending.extend(zip(x, y))
        elif isinstance(x, dict):
            if list(x) != list(y):
                return False
            pending.extend((x[key], y[key]) for key in x)
        elif x != y:
            return False
    return True


@pytest.mark.parametrize("text, edit", AT_THE_LIMIT)
def test_an_edit_never_leaves_a_text_that_cannot_be_written(text, edit):
    doc = korvel.parse(text)
    try:
        edit(doc)
    except korvel.YamlEditError as error:
        assert str(error) == f"edit failed: max depth exceeded (max={LIMIT})"
        assert doc._revision() == 0
        assert doc.source() == text
    assert same_value(korvel.safe_load(doc.source()), doc.to_dict())


def test_deleting_below_the_limit_is_written_back():
    doc = korvel.parse("a: " + nested_flow(LIMIT - 1, "1") + "b: [1]\n")
    doc._delete_path(["a"])
    doc._append_path(["b"], 2)
    assert doc.source() == "b: [1, 2]\n"
    assert doc.to_dict() == {"b": [1, 2]}


# ---------------------------------------------------------------------------
# Template files


# (source, its comment lines)
TEMPLATES = [
    "# only comments\n# more\n",
    "---\n",
    "null\n",
    "~\n",
    "--- ~\n",
    "# settings\n---\n# fill in below\n",
    "Null  # to be filled\n",
    "# header\n\n~\n\n# footer\n",
    "",
    "# no line break at the end",
]


@pytest.mark.parametrize("source", TEMPLATES)
def test_the_first_key_of_a_template_keeps_its_comments(source):
    doc = korvel.parse(source)
    doc["name"] = "svc"
    assert doc.to_dict() == {"name": "svc"}
    text = assert_text_matches_tree(doc)
    for line in source.splitlines():
        if line.lstrip().startswith("#"):
            assert text.count(line.strip()) == 1, text
    assert text.count("---") == source.count("---")
    doc["port"] = 80
    assert doc.to_dict() == {"name": "svc", "port": 80}
    text = assert_text_matches_tree(doc)
    for line in source.splitlines():
        if line.lstrip().startswith("#"):
            assert line.strip() in text, text


def test_a_template_takes_a_nested_first_key():
    doc = korvel.parse("# config\n")
    doc._set_path(["server", "port"], 80, True)
    assert doc.to_dict() == {"server": {"port": 80}}
    assert assert_text_matches_tree(doc).startswith("# config\n")


def test_an_empty_document_of_a_stream_takes_its_first_keys():
    stream = "a: 1\n# between\n---\n# to fill\n---\nc: 3\n"
    doc = korvel.parse_all_docs(stream)[1]
    doc["b"] = 2
    text = assert_text_matches_tree(doc, 1)
    assert text.startswith("a: 1\n# between\n---\n# to fill\n") and text.endswith("---\nc: 3\n")
    assert korvel.safe_loads(text) == [{"a": 1}, {"b": 2}, {"c": 3}]
    doc["d"] = 4  # re-emitted: every comment line is still written once
    text = assert_text_matches_tree(doc, 1)
    assert korvel.safe_loads(text) == [{"a": 1}, {"b": 2, "d": 4}, {"c": 3}]
    assert (text.count("# between"), text.count("# to fill")) == (1, 1)


@pytest.mark.parametrize("source", ["x\n", "''\n", "!!str\n", "!!null ~\n", "0\n", "[]\n"])
def test_a_root_that_is_not_empty_or_null_still_refuses_keys(source):
    doc = korvel.parse(source)
    with pytest.raises(korvel.YamlEditError, match="^edit failed: create-needs-mapping$"):
        doc["k"] = 1
    assert doc._revision() == 0
    assert doc.source() == source


# ---------------------------------------------------------------------------
# Random edits of one document of a stream

from hypothesis import HealthCheck, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

BODIES = st.sampled_from([
    "a: 1\nb: [1, 2]\n", "- x\n- {k: v}\n", "k:\n  - 1\n  - 2\nm:\n  n: o\n", "s: |\n  text\n",
    "q: 2  # inline\n", "[1, 2]\n", "- a: 1\n  b: 2\n", "|\n  root text\n", "plain\n", "~\n",
    "w: >+\n  kept\n\n", "x:\n- 1\n", "{a: 1}\n",
])
VALUES = st.sampled_from([5, "x", "two words", [1, 2], {"k": 1}, None, "multi\nline\n"])


@st.composite
def streams(draw):
    """The parts of a stream: (text before its body, body, text after it)
    for each document."""
    parts = []
    count = draw(st.integers(1, 4))
    for index in range(count):
        head = ""
        if draw(st.booleans()):
            head += f"# before {index}\n"
        if draw(st.booleans()) and (index == 0 or parts[-1][2].startswith("...")):
            head += "%YAML 1.2\n"
        if index > 0 or head or draw(st.booleans()):
            head += "---\n"
            if draw(st.booleans()):
                head += "# above the root\n\n"  # (a blank line: not the first pair's)
        tail = draw(st.sampled_from(["", "...\n", f"# after {index}\n", "...\n# end\n"]))
        parts.append((head, draw(BODIES), tail))
    return parts


@st.composite
def document_edit(draw, doc):
    paths = [list(p) for p in doc._walk_paths()]
    path = draw(st.sampled_from(paths))
    op = draw(st.sampled_from(["set", "new", "insert", "delete", "rename", "move", "sort",
                               "comment", "tag", "style", "flow", "chomping", "flush",
                               "reparse"]))
    value = draw(VALUES)
    return {
        "set": lambda: doc._set_path(path, value),
        "new": lambda: doc._set_path(path + ["new"], value),
        "insert": lambda: doc._insert_path(path, 0, value),
        "delete": lambda: doc._delete_path(path),
        "rename": lambda: doc._rename_path(path, "renamed"),
        "move": lambda: doc._move_path(path, ["moved"]),
        "sort": lambda: doc._sort_keys_path(path),
        "comment": lambda: doc._set_comment_path(path, "note"),
        "tag": lambda: doc._set_tag_path(path, "!t"),
        "style": lambda: doc._set_scalar_style_path(path, draw(st.sampled_from(
            ["plain", "double_quoted", "literal", "folded"]))),
        "flow": lambda: doc._set_flow_style_path(path, draw(st.booleans())),
        "chomping": lambda: doc._set_chomping_path(path, "keep"),
        "flush": doc.flush_source,
        "reparse": doc.reparse,
    }[op]


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(parts=streams(), data=st.data())
def test_random_edits_of_one_document_keep_the_rest_of_the_stream(parts, data):
    stream = "".join(head + body + tail for head, body, tail in parts)
    originals = korvel.safe_loads(stream)
    index = data.draw(st.integers(0, len(parts) - 1))
    # A single-document parse reads the last document of the text.
    alone = index == len(parts) - 1 and data.draw(st.booleans())
    doc = korvel.parse(stream) if alone else korvel.parse_all_docs(stream)[index]
    before = "".join(h + b + t for h, b, t in parts[:index]) + parts[index][0]
    after = parts[index][2] + "".join(h + b + t for h, b, t in parts[index + 1:])
    # (a text without markers is one document, re-emitted whole)
    if not any(line.startswith(("---", "...", "%")) for line in stream.splitlines()):
        before = after = ""
    for _ in range(data.draw(st.integers(1, 6))):
        edit = data.draw(document_edit(doc))
        try:
            edit()
        except korvel.YamlEditError:
            pass
        text = doc.source()
        assert text.startswith(before) and text.endswith(after), text
        values = korvel.safe_loads(text)
        assert len(values) == len(originals)
        assert values[index] == doc.to_dict(), text
        for comment in re.findall(r"#.*", stream):
            assert text.count(comment) <= stream.count(comment), text


def test_re_emitting_a_stream_document_writes_its_first_key_comment_once():
    # After a flush the next edit re-emits the document; the comment above
    # its first key is written by the rendering and must replace, not join,
    # the same lines of the text.
    stream = "---\ndefaults: 1\n# about a\na: 1\nb: 1\n---\nc: 2\n"
    doc = korvel.parse_all_docs(stream)[0]
    doc._delete_path(["defaults"])
    doc.source()
    doc._set_path(["b"], 0)
    assert doc.source() == "---\n# about a\na: 1\nb: 0\n---\nc: 2\n"
    assert korvel.safe_loads(doc.source())[0] == doc.to_dict()


@pytest.mark.parametrize("stream, path", [
    # an empty last item with a comment: its "-" is the document's content
    # (reduced from ansible-lint's examples/playbooks/tasks/x.yml, where a
    # re-emitted edit read the item twice)
    ("---\n- name: x\n  args:\n    k: v\n-  # empty task\n", [0, "name"]),
    ("---\n-  # first\n- name: x\n-  # third\n# tail\n---\n- b\n", [1, "name"]),
])
def test_re_emitting_a_stream_document_keeps_its_empty_last_item_once(stream, path):
    docs = korvel.parse_all_docs(stream)
    doc = docs[0]
    doc._set_path(path, "E")
    out = doc.source()
    loaded = korvel.safe_loads(out)
    assert len(loaded) == len(docs)
    assert loaded[0] == doc.to_dict()
    assert out.count("# tail") == stream.count("# tail")


@pytest.mark.parametrize("index, edit, expected", [
    (0, lambda d: d._set_path(["a"], 5), [{"a": 5}, {"b": 2}, [1]]),
    (1, lambda d: d._set_path(["a"], "x"), [{"a": 1}, {"b": 2, "a": "x"}, [1]]),
    (2, lambda d: d._append_path([], 2), [{"a": 1}, {"b": 2}, [1, 2]]),
])
def test_a_stream_with_lone_cr_line_breaks_keeps_its_documents(index, edit, expected):
    # Lines broken by a lone CR become LF lines once edited; the documents
    # stay apart and unedited ones keep their data.
    doc = korvel.parse_all_docs("a: 1\r---\rb: 2\r--- [1]\r")[index]
    edit(doc)
    assert korvel.safe_loads(doc.source()) == expected
