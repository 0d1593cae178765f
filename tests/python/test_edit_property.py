"""Random edit sequences on generated two-space block documents.

After any sequence of edits the text parses back to the edited tree, and
while the document still splices, the lines of top-level pairs that no edit
addressed are byte for byte what they were.
"""

import re

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import korvel

KEYS = st.sampled_from(["a", "b", "c", "name", "port", "x_1", "items", "k"])
PLAIN_TEXT = st.sampled_from(["alpha", "beta gamma", "v1.2", "http://h/p", "ünï", "x-y"])
SCALARS = st.one_of(
    st.integers(-(2**70), 2**70),
    st.booleans(),
    st.none(),
    st.floats(allow_nan=False, allow_infinity=False, width=32),
    PLAIN_TEXT,
    st.text(alphabet="ab :#'\"\n-", max_size=6),
)
VALUES = st.recursive(
    SCALARS,
    lambda inner: st.one_of(
        st.lists(inner, min_size=1, max_size=3),
        st.dictionaries(KEYS, inner, min_size=1, max_size=3),
    ),
    max_leaves=6,
)


# ---- source documents ------------------------------------------------------

SOURCE_SCALARS = st.sampled_from(
    ["1", "-7", "'quoted'", '"dq"', "plain text", "true", "~", "3.5", "x  # trailing",
     "|\n{i}  line one\n{i}  line two", ">-\n{i}  folded", "|+\n{i}  kept\n",
     "[1, 'two']", "{{p: 1, q: x}}", "|\n{i}  body\n# after the body"]
)


@st.composite
def block_value(draw, indent, depth):
    """(text after "key:", lines below) in two-space block layout."""
    kind = draw(st.sampled_from(["scalar", "scalar", "map", "seq"] if depth < 3 else ["scalar"]))
    pad = " " * indent
    if kind == "scalar":
        return " " + draw(SOURCE_SCALARS).format(i=pad), []
    lines = []
    if kind == "map":
        keys = draw(st.lists(KEYS, min_size=1, max_size=3, unique=True))
        for key in keys:
            if draw(st.booleans()):
                lines.append(f"{pad}  # about {key}")
            head, below = draw(block_value(indent + 2, depth + 1))
            lines.append(f"{pad}  {key}:{head}")
            lines.extend(below)
        return "", lines
    for _ in range(draw(st.integers(1, 3))):
        if draw(st.booleans()):
            # A compact mapping item whose one key holds a nested value.
            head, below = draw(block_value(indent + 4, depth + 1))
            lines.append(f"{pad}  - item:{head}")
            lines.extend(below)
        else:
            item = draw(st.sampled_from(["1", "x", '"q"', "a b"]))
            lines.append(f"{pad}  - {item}")
    return "", lines


@st.composite
def documents(draw):
    keys = draw(st.lists(KEYS, min_size=1, max_size=5, unique=True))
    lines = []
    for key in keys:
        if draw(st.booleans()):
            lines.append(f"# comment for {key}")
        head, below = draw(block_value(0, 1))
        lines.append(f"{key}:{head}")
        lines.extend(below)
        if draw(st.booleans()):
            lines.append("")
    return "\n".join(lines) + "\n"


# ---- edits -----------------------------------------------------------------

def paths_of(doc):
    return [list(p) for p in doc._walk_paths()]


@st.composite
def one_edit(draw, doc):
    """(callable, list of paths it addresses)."""
    paths = paths_of(doc)
    path = draw(st.sampled_from(paths))
    op = draw(st.sampled_from(
        ["set", "set", "create", "insert", "append", "delete", "delete", "rename", "move",
         "sort", "comment", "tag", "anchor", "style", "flow", "chomping", "remove_meta"]))
    if op == "set":
        value = draw(VALUES)
        return (lambda: doc._set_path(path, value)), [path]
    if op == "create":
        extra = draw(st.lists(KEYS, min_size=1, max_size=2))
        value = draw(VALUES)
        return (lambda: doc._set_path(path + extra, value, create_missing=True)), [path]
    if op in ("insert", "append"):
        value = draw(VALUES)
        if op == "append":
            return (lambda: doc._append_path(path, value)), [path]
        index = draw(st.integers(-3, 3))
        return (lambda: doc._insert_path(path, index, value)), [path]
    if op == "delete":
        return (lambda: doc._delete_path(path)), [path]
    if op == "rename":
        key = draw(KEYS)
        return (lambda: doc._rename_path(path, key)), [path]
    if op == "move":
        dst = draw(st.sampled_from(paths)) + draw(st.sampled_from([[], ["moved"]]))
        return (lambda: doc._move_path(path, dst)), [path, dst]
    if op == "sort":
        return (lambda: doc._sort_keys_path(path)), [path]
    if op == "comment":
        text = draw(st.sampled_from(["note", "two words"]))
        standalone = draw(st.booleans())
        return (lambda: doc._set_comment_path(path, text, standalone)), [path]
    if op == "tag":
        # !!str keeps the data loadable whatever the scalar; only scalars get it.
        def tag():
            if doc._get_scalar_style(path) is not None:
                doc._set_tag_path(path, "!!str")
        return tag, [path]
    if op == "anchor":
        name = draw(st.sampled_from(["a1", "a2"]))
        return (lambda: doc._set_anchor_path(path, name)), [path]
    if op == "style":
        style = draw(st.sampled_from(
            ["plain", "single_quoted", "double_quoted", "literal", "folded"]))
        return (lambda: doc._set_scalar_style_path(path, style)), [path]
    if op == "flow":
        flow = draw(st.booleans())
        return (lambda: doc._set_flow_style_path(path, flow)), [path]
    if op == "chomping":
        chomping = draw(st.sampled_from(["strip", "clip", "keep"]))
        return (lambda: doc._set_chomping_path(path, chomping)), [path]
    which = draw(st.sampled_from(["comment", "tag", "anchor"]))
    return (lambda: getattr(doc, f"_remove_{which}_path")(path)), [path]


def top_level_blocks(source):
    """Top-level key -> its key line and the indented lines below it."""
    blocks = {}
    lines = source.split("\n")
    for i, line in enumerate(lines):
        m = re.match(r"([A-Za-z_0-9]+):", line)
        if not m:
            continue
        block = [line]
        for below in lines[i + 1:]:
            if not below.startswith(" "):
                break
            block.append(below)
        blocks[m.group(1)] = "\n".join(block) + "\n"
    return blocks


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(source=documents(), data=st.data())
def test_random_edits_keep_text_and_tree_in_step(source, data):
    doc = korvel.parse(source)
    assert korvel.safe_load(source) == doc.to_dict()
    addressed = set()
    whole = False
    for _ in range(data.draw(st.integers(1, 10))):
        edit, paths = data.draw(one_edit(doc))
        revision = doc._revision()
        try:
            edit()
        except korvel.YamlEditError:
            assert doc._revision() == revision
            continue
        for path in paths:
            if not path:
                whole = True
            else:
                addressed.add(path[0])
    text = doc.source()
    assert korvel.safe_load(text) == doc.to_dict(), text
    if whole or text == doc.to_yaml():
        return  # re-emitted (or the root was rewritten): nothing to preserve
    before = top_level_blocks(source)
    for key, block in before.items():
        if key in addressed or not isinstance(doc.to_dict(), dict):
            continue
        assert block in text, (key, block, text)


@settings(max_examples=150, deadline=None)
@given(source=documents(), data=st.data())
def test_edits_after_a_flush_and_in_rolled_back_transactions_agree(source, data):
    doc = korvel.parse(source)
    for round_ in range(3):
        edit, _ = data.draw(one_edit(doc))
        try:
            with doc:
                edit()
                if data.draw(st.booleans()):
                    raise KeyError("roll back")
        except (korvel.YamlEditError, KeyError):
            pass
        if round_ == 1:
            doc.flush_source()
        assert korvel.safe_load(doc.source()) == doc.to_dict()


@settings(max_examples=150, deadline=None)
@given(sources=st.lists(documents(), min_size=2, max_size=3), data=st.data())
def test_edits_of_one_document_of_a_stream_leave_the_others(sources, data):
    stream = "".join("---\n" + s for s in sources)
    docs = korvel.parse_all_docs(stream)
    index = data.draw(st.integers(0, len(docs) - 1))
    doc = docs[index]
    for _ in range(data.draw(st.integers(1, 6))):
        edit, _ = data.draw(one_edit(doc))
        try:
            edit()
        except korvel.YamlEditError:
            pass
    back = korvel.parse_all_docs(doc.source())
    if len(back) == 1:
        # re-emitted: the text is this document alone
        assert back[0].to_dict() == doc.to_dict()
        return
    assert [d.to_dict() for d in back] == [
        doc.to_dict() if i == index else d.to_dict() for i, d in enumerate(docs)]


# ---- documents with anchors, merge keys, comments and several documents ----
#
# Every full-line comment is unique ("# c<n>") and remembers the path of the
# pair or item directly below it, so that after each edit the test knows
# which comments the edits so far may have changed: those above or inside a
# pair or item that an edit addressed (an alias may also take over a copy of
# such a node, comments and all). Every other comment stays exactly once
# while the document splices, and is never written twice.

class _Comments:
    def __init__(self):
        self.owner = {}  # "# c<n>" -> (document index, path of what follows it)

    def add(self, doc_index, path):
        text = f"# c{len(self.owner)}"
        self.owner[text] = (doc_index, list(path))
        return text


@st.composite
def rich_block(draw, comments, doc_index, path, indent, depth, anchors):
    """(text after "key:" or "-", lines below) in two-space block layout,
    with anchors on some collections and scalars, aliases to earlier anchors
    and merge keys into mappings."""
    kinds = ["scalar", "scalar", "block_scalar", "map", "seq"] if depth < 3 else ["scalar"]
    if anchors and depth > 1:
        kinds.append("alias")
    kind = draw(st.sampled_from(kinds))
    if kind == "alias":
        return f" *{draw(st.sampled_from(sorted(anchors)))}", []
    anchor = ""
    name = None
    if draw(st.integers(0, 4)) == 0:
        # Usable by aliases only after this node: no alias inside its own anchor.
        name = f"n{len(anchors)}_{indent}"
        anchor = f" &{name}"
    head, below = _node_lines(draw, comments, doc_index, path, indent, depth, anchors, kind)
    if name:
        anchors.add(name)
    return anchor + head, below


def _node_lines(draw, comments, doc_index, path, indent, depth, anchors, kind):
    pad = " " * indent
    if kind == "scalar":
        return " " + draw(st.sampled_from(["1", "'q'", "plain words", "true", "~"])), []
    if kind == "block_scalar":
        # A "#" line inside a block scalar is content, never a comment.
        return " |", [f"{pad}  line one", f"{pad}  # not a comment", f"{pad}  end"]
    lines = []
    if kind == "map":
        keys = draw(st.lists(KEYS, min_size=1, max_size=3, unique=True))
        mergeable = sorted(a for a in anchors if a.startswith("m"))
        if mergeable and draw(st.booleans()):
            lines.append(f"{pad}  <<: *{draw(st.sampled_from(mergeable))}")
        for key in keys:
            if draw(st.booleans()):
                lines.append(f"{pad}  " + comments.add(doc_index, path + [key]))
            head, below = draw(rich_block(comments, doc_index, path + [key], indent + 2,
                                          depth + 1, anchors))
            lines.append(f"{pad}  {key}:{head}")
            lines.extend(below)
        return "", lines
    for n in range(draw(st.integers(1, 3))):
        if draw(st.booleans()):
            lines.append(f"{pad}  " + comments.add(doc_index, path + [n]))
        lines.append(f"{pad}  - " + draw(st.sampled_from(["1", "x", '"q"', "a b"])))
    return "", lines


@st.composite
def rich_document(draw, comments, doc_index):
    anchors = set()
    lines = []
    if draw(st.booleans()):
        # Shared settings that later mappings merge, as compose files do.
        lines += ["defaults: &m0", "  retries: 3", "  mode: fast"]
        anchors.add("m0")
    keys = draw(st.lists(KEYS, min_size=1, max_size=4, unique=True))
    for key in keys:
        if draw(st.booleans()):
            lines.append(comments.add(doc_index, [key]))
        head, below = draw(rich_block(comments, doc_index, [key], 0, 1, anchors))
        lines.append(f"{key}:{head}")
        lines.extend(below)
        if draw(st.booleans()):
            lines.append("")
    return "\n".join(lines) + "\n"


@st.composite
def rich_streams(draw):
    comments = _Comments()
    count = draw(st.integers(1, 3))
    docs = [draw(rich_document(comments, i)) for i in range(count)]
    if count == 1 and draw(st.booleans()):
        return docs[0], comments, 1
    return "".join("---\n" + d for d in docs), comments, count


def _in_scope(path, addressed):
    # An item's index shifts when a sibling is inserted or deleted: an edit
    # of an item counts for the whole sequence.
    scopes = [a[:-1] if a and isinstance(a[-1], int) else a for a in addressed]
    return any(path[:len(a)] == a for a in scopes)


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(stream=rich_streams(), data=st.data())
def test_random_edit_sequences_keep_documents_values_and_comments(stream, data):
    source, comments, count = stream
    docs = korvel.parse_all_docs(source)
    assert len(docs) == count
    index = data.draw(st.integers(0, count - 1))
    doc = docs[index]
    addressed = []
    for _ in range(data.draw(st.integers(1, 8))):
        edit, paths = data.draw(one_edit(doc))
        revision, before = doc._revision(), doc.source()
        try:
            edit()
        except korvel.YamlEditError:
            assert doc._revision() == revision
            assert doc.source() == before
            continue
        addressed.extend(paths)
        if data.draw(st.booleans()):
            doc.flush_source()
        text = doc.source()
        loaded = korvel.safe_loads(text)
        assert len(loaded) == count, text
        assert loaded[index] == doc.to_dict(), text
        re_emitted = doc.to_yaml() in text
        for comment, (doc_index, path) in comments.owner.items():
            seen = len(re.findall(rf"^\s*{re.escape(comment)}$", text, re.M))
            if doc_index != index:
                assert seen == 1, (comment, text)
            elif not _in_scope(path, addressed):
                # Never written twice; lost only when the document was re-emitted.
                assert seen == 1 or (seen == 0 and re_emitted), (comment, path, addressed, text)
