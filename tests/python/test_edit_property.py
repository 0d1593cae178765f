"""Random edit sequences on generated block documents in random layouts.

A layout is how a document is written: the indentation width of each block,
where the dashes of a sequence stand, mappings that start on a "-" line,
the line end and a leading byte order mark. After any sequence of edits the
text parses back to the edited tree, and while the document still splices,
the lines of top-level pairs that no edit addressed are byte for byte what
they were, across flushes between the edits too.
"""

import re

import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

import korvel

KEYS = st.sampled_from(["a", "b", "c", "name", "port", "x_1", "items", "k"])
PLAIN_TEXT = st.sampled_from(["alpha", "beta gamma", "v1.2", "http://h/p", "ünï", "x-y"])
ONE_LINE_SCALARS = st.one_of(
    st.integers(-(2**70), 2**70),
    st.booleans(),
    st.none(),
    st.floats(allow_nan=False, allow_infinity=False, width=32),
    PLAIN_TEXT,
    st.text(alphabet="ab :#'\"-", max_size=6),
)
SCALARS = st.one_of(ONE_LINE_SCALARS, st.text(alphabet="ab :#'\"\n-", max_size=6))
VALUES = st.recursive(
    SCALARS,
    lambda inner: st.one_of(
        st.lists(inner, min_size=1, max_size=3),
        st.dictionaries(KEYS, inner, min_size=1, max_size=3),
    ),
    max_leaves=6,
)


# ---- layouts ---------------------------------------------------------------

class Layout:
    """How a generated document is written."""

    def __init__(self, widths, dashes, newline, bom):
        # A tuple of indentation widths by depth, or "per-block": each block
        # draws its own.
        self.widths = widths
        # "indented" (dashes one width in from their key), "key-column" or
        # "either" (drawn for each sequence).
        self.dashes = dashes
        self.newline = newline
        self.bom = "\ufeff" if bom else ""

    def width(self, draw, depth):
        if self.widths == "per-block":
            return draw(st.sampled_from([2, 3, 4]))
        return self.widths[min(depth, len(self.widths)) - 1]

    def dash_offset(self, draw, width):
        """Columns from a key to the dashes of its sequence value."""
        dashes = self.dashes
        if dashes == "either":
            dashes = draw(st.sampled_from(["indented", "key-column"]))
        return width if dashes == "indented" else 0

    def text(self, lines):
        """The lines joined with this layout's line end, without the mark
        (a block scalar's head brings its own lines)."""
        return ("\n".join(lines) + "\n").replace("\n", self.newline)

    def __repr__(self):
        return f"Layout({self.widths!r}, {self.dashes!r}, {self.newline!r}, {self.bom!r})"


WIDTHS = st.sampled_from([2, 3, 4])


@st.composite
def layouts(draw, bom=True):
    # The first choice of each is the simplest layout, which hypothesis
    # shrinks towards: two spaces, indented dashes, LF, no mark.
    widths = draw(st.one_of(
        WIDTHS.map(lambda w: (w,)),
        st.tuples(WIDTHS, WIDTHS, WIDTHS, WIDTHS),
        st.just("per-block"),
    ))
    dashes = draw(st.sampled_from(["indented", "key-column", "either"]))
    newline = draw(st.sampled_from(["\n", "\r\n"]))
    return Layout(widths, dashes, newline, bom and draw(st.booleans()))


# ---- source documents ------------------------------------------------------

# "{i}" is the indentation of a block scalar's content.
SOURCE_SCALARS = st.sampled_from(
    ["1", "-7", "'quoted'", '"dq"', "plain text", "true", "~", "3.5", "x  # trailing",
     "|\n{i}line one\n{i}line two", ">-\n{i}folded", "|+\n{i}kept\n",
     "[1, 'two']", "{{p: 1, q: x}}", "|\n{i}body\n# after the body"]
)
SOURCE_ITEMS = st.sampled_from(["1", "x", '"q"', "a b", "[a, b]", "{p: 1}"])


@st.composite
def block_value(draw, layout, column, depth):
    """(text after "key:", lines below) of the value of a key at `column`."""
    kind = draw(st.sampled_from(["scalar", "scalar", "map", "seq"] if depth < 3 else ["scalar"]))
    width = layout.width(draw, depth)
    if kind == "scalar":
        return " " + draw(SOURCE_SCALARS).format(i=" " * (column + width)), []
    lines = []
    if kind == "map":
        pad = " " * (column + width)
        keys = draw(st.lists(KEYS, min_size=1, max_size=3, unique=True))
        for key in keys:
            if draw(st.booleans()):
                lines.append(f"{pad}# about {key}")
            head, below = draw(block_value(layout, column + width, depth + 1))
            lines.append(f"{pad}{key}:{head}")
            lines.extend(below)
        return "", lines
    dash = column + layout.dash_offset(draw, width)
    for _ in range(draw(st.integers(1, 3))):
        if draw(st.booleans()):
            # A mapping that starts on the "-" line, its later keys below the
            # first one, each of them holding a nested value.
            keys = draw(st.lists(KEYS, min_size=1, max_size=2, unique=True))
            for n, key in enumerate(keys):
                head, below = draw(block_value(layout, dash + 2, depth + 1))
                lead = " " * dash + "- " if n == 0 else " " * (dash + 2)
                lines.append(f"{lead}{key}:{head}")
                lines.extend(below)
        else:
            lines.append(" " * dash + "- " + draw(SOURCE_ITEMS))
    return "", lines


@st.composite
def document_lines(draw, layout):
    keys = draw(st.lists(KEYS, min_size=1, max_size=5, unique=True))
    lines = []
    for key in keys:
        if draw(st.booleans()):
            lines.append(f"# comment for {key}")
        head, below = draw(block_value(layout, 0, 1))
        lines.append(f"{key}:{head}")
        lines.extend(below)
        if draw(st.booleans()):
            lines.append("")
    return lines


@st.composite
def documents(draw):
    layout = draw(layouts())
    return layout.bom + layout.text(draw(document_lines(layout)))


@st.composite
def streams(draw):
    """Two or three documents in one layout; a mark may only start the stream."""
    layout = draw(layouts())
    count = draw(st.integers(2, 3))
    docs = [layout.text(draw(document_lines(layout))) for _ in range(count)]
    return layout.bom + "".join(layout.text(["---"]) + d for d in docs)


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
    """Top-level key -> its key line and the lines below it that belong to
    it: indented lines, and the items of a sequence written at the key's
    column. Line ends and a leading mark stay as they are in the source."""
    blocks = {}
    lines = source.split("\n")
    for i, line in enumerate(lines):
        m = re.match(r"\ufeff?([A-Za-z_0-9]+):", line)
        if not m:
            continue
        block = [line]
        for below in lines[i + 1:]:
            if not below.startswith((" ", "- ")):
                break
            block.append(below)
        blocks[m.group(1)] = "\n".join(block) + "\n"
    return blocks


def as_emitted(text):
    """`text` with LF line ends and no mark, as the emitter writes a document:
    a re-emit is recognised whichever line end and mark it keeps."""
    return text.removeprefix("\ufeff").replace("\r\n", "\n")


def assert_layout_kept(source, text, doc, addressed):
    """The blocks of `source` that no edit addressed are in `text` as they
    were, and so are its mark and its line ends."""
    if source.startswith("\ufeff"):
        assert text.startswith("\ufeff"), text
    if "\r\n" in source:
        assert "\n" not in text.replace("\r\n", ""), text
    if not isinstance(doc.to_dict(), dict):
        return
    for key, block in top_level_blocks(source).items():
        if key not in addressed:
            assert block in text, (key, block, text)


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(source=documents(), data=st.data())
def test_random_edits_keep_text_and_tree_in_step(source, data):
    doc = korvel.parse(source)
    assert korvel.safe_load(source) == doc.to_dict()
    addressed = set()
    # Once the root is rewritten or the text re-emitted, no layout is left
    # to keep.
    rewritten = False

    def check():
        nonlocal rewritten
        text = doc.source()
        assert korvel.safe_load(text) == doc.to_dict(), text
        rewritten = rewritten or as_emitted(text) == doc.to_yaml()
        if not rewritten:
            assert_layout_kept(source, text, doc, addressed)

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
                rewritten = True
            else:
                addressed.add(path[0])
        if data.draw(st.booleans()):
            check()  # a flush between edits: later edits splice on its text
    check()


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(source=documents(), data=st.data())
def test_setting_scalars_changes_only_their_lines(source, data):
    """Setting one-line scalars to one-line values never re-emits, whatever
    the layout: the text keeps its lines, its line ends and its mark, and
    at most one line per edit differs."""
    doc = korvel.parse(source)
    paths = [list(p) for p in doc._scalar_paths()
             if doc._get_scalar_style(list(p)) not in ("literal", "folded")]
    assume(paths)
    edits = data.draw(st.integers(1, 5))
    since_flush = []
    for _ in range(edits):
        path = data.draw(st.sampled_from(paths))
        if path in since_flush or data.draw(st.booleans()):
            # The same value set again, or any other edits, after a flush.
            doc.source()
            since_flush.clear()
        doc._set_path(path, data.draw(ONE_LINE_SCALARS))
        since_flush.append(path)
    text = doc.source()
    assert korvel.safe_load(text) == doc.to_dict(), text
    before, after = source.split("\n"), text.split("\n")
    assert len(after) == len(before), text
    assert sum(b != a for b, a in zip(before, after)) <= edits, text
    assert text.startswith("\ufeff") == source.startswith("\ufeff"), text
    if "\r\n" in source:
        assert all(line.endswith("\r") for line in after[:-1]), text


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
@given(stream=streams(), data=st.data())
def test_edits_of_one_document_of_a_stream_leave_the_others(stream, data):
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
def rich_block(draw, layout, comments, doc_index, path, column, depth, anchors):
    """(text after "key:" or "-", lines below) of the value of a key at
    `column`, with anchors on some collections and scalars, aliases to
    earlier anchors and merge keys into mappings."""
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
        name = f"n{len(anchors)}_{column}"
        anchor = f" &{name}"
    head, below = _node_lines(draw, layout, comments, doc_index, path, column, depth, anchors,
                              kind)
    if name:
        anchors.add(name)
    return anchor + head, below


def _node_lines(draw, layout, comments, doc_index, path, column, depth, anchors, kind):
    width = layout.width(draw, depth)
    pad = " " * (column + width)
    if kind == "scalar":
        return " " + draw(st.sampled_from(["1", "'q'", "plain words", "true", "~"])), []
    if kind == "block_scalar":
        # A "#" line inside a block scalar is content, never a comment.
        return " |", [f"{pad}line one", f"{pad}# not a comment", f"{pad}end"]
    lines = []
    if kind == "map":
        keys = draw(st.lists(KEYS, min_size=1, max_size=3, unique=True))
        mergeable = sorted(a for a in anchors if a.startswith("m"))
        if mergeable and draw(st.booleans()):
            lines.append(f"{pad}<<: *{draw(st.sampled_from(mergeable))}")
        for key in keys:
            if draw(st.booleans()):
                lines.append(pad + comments.add(doc_index, path + [key]))
            head, below = draw(rich_block(layout, comments, doc_index, path + [key],
                                          column + width, depth + 1, anchors))
            lines.append(f"{pad}{key}:{head}")
            lines.extend(below)
        return "", lines
    dash = " " * (column + layout.dash_offset(draw, width))
    for n in range(draw(st.integers(1, 3))):
        if draw(st.booleans()):
            lines.append(dash + comments.add(doc_index, path + [n]))
        lines.append(dash + "- " + draw(st.sampled_from(["1", "x", '"q"', "a b"])))
    return "", lines


@st.composite
def rich_document(draw, layout, comments, doc_index):
    anchors = set()
    lines = []
    if draw(st.booleans()):
        # Shared settings that later mappings merge, as compose files do.
        pad = " " * layout.width(draw, 1)
        lines += ["defaults: &m0", f"{pad}retries: 3", f"{pad}mode: fast"]
        anchors.add("m0")
    keys = draw(st.lists(KEYS, min_size=1, max_size=4, unique=True))
    for key in keys:
        if draw(st.booleans()):
            lines.append(comments.add(doc_index, [key]))
        head, below = draw(rich_block(layout, comments, doc_index, [key], 0, 1, anchors))
        lines.append(f"{key}:{head}")
        lines.extend(below)
        if draw(st.booleans()):
            lines.append("")
    return layout.text(lines)


@st.composite
def rich_streams(draw):
    layout = draw(layouts())
    comments = _Comments()
    count = draw(st.integers(1, 3))
    docs = [draw(rich_document(layout, comments, i)) for i in range(count)]
    if count == 1 and draw(st.booleans()):
        return layout.bom + docs[0], comments, 1
    return layout.bom + "".join(layout.text(["---"]) + d for d in docs), comments, count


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
    # A comment lost to a re-emit stays lost when later edits splice again.
    re_emitted = False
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
        re_emitted = re_emitted or doc.to_yaml() in as_emitted(text)
        for comment, (doc_index, path) in comments.owner.items():
            line = rf"^\ufeff?[ \t]*{re.escape(comment)}\r?$"
            seen = len(re.findall(line, text, re.M))
            if doc_index != index:
                assert seen == 1, (comment, text)
            elif not _in_scope(path, addressed):
                # Never written twice; lost only when the document was re-emitted.
                assert seen == 1 or (seen == 0 and re_emitted), (comment, path, addressed, text)
