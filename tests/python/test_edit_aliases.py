"""Edits keep the value of every alias they do not address, and anchor names
are checked before they reach the text.

When an edit takes away the node an alias refers to (deleting or replacing
it, removing or renaming its anchor) the first remaining alias takes the node
over, anchor included, and later aliases refer to it there; when the node is
still there but now comes after the alias (a move, a sort), the two change
places. An alias inside the node it refers to, which reads as None, becomes
null when it would have to take that node over.
"""

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import korvel


def delete(path):
    return lambda doc: doc._delete_path(path)


def set_(path, value):
    return lambda doc: doc._set_path(path, value)


def set_many(pairs):
    return lambda doc: doc._set_many_path(pairs)


def move(src, dst):
    return lambda doc: doc._move_path(src, dst)


def sort(path):
    return lambda doc: doc._sort_keys_path(path)


def remove_anchor(path):
    return lambda doc: doc._remove_anchor_path(path)


def set_anchor(path, name):
    return lambda doc: doc._set_anchor_path(path, name)


def rename(path, key):
    return lambda doc: doc._rename_path(path, key)


# (source, edit, expected source, expected data)
ROUTES = [
    # the anchored pair deleted: the first alias takes the node over
    ("a: &x {k: 1}\nb: *x\n", delete(["a"]),
     "b: &x {k: 1}\n", {"b": {"k": 1}}),
    ("a: &x {k: 1}\nb: *x\nc: [*x]\n", delete(["a"]),
     "b: &x {k: 1}\nc: [*x]\n", {"b": {"k": 1}, "c": [{"k": 1}]}),
    ("a:\n  p: &x 1\nb: *x\n", delete(["a"]),
     "b: &x 1\n", {"b": 1}),
    ("list:\n  - &x {k: 1}\n  - 2\nref: *x\n", delete(["list", 0]),
     "list:\n  - 2\nref: &x {k: 1}\n", {"list": [2], "ref": {"k": 1}}),
    # of two definitions of a name, the alias keeps the later one's value
    ("a: &x 1\nb: &x 2\nc: *x\n", delete(["b"]),
     "a: &x 1\nc: &x 2\n", {"a": 1, "c": 2}),
    # aliases only inside the deleted pair: nothing to keep, the text splices
    ("a:\n  p: &x 1\n  q: *x\n# about b\nb: 2  # two\n", delete(["a"]),
     "# about b\nb: 2  # two\n", {"b": 2}),
    # replaced by a node of another kind, which takes no anchor over
    ("a: &x {k: 1}\nb: *x\n", set_(["a"], 5),
     "a: 5\nb: &x {k: 1}\n", {"a": 5, "b": {"k": 1}}),
    ("a:\n  p: &x 1\nb: *x\n", set_(["a"], {"q": 2}),
     "a:\n  q: 2\nb: &x 1\n", {"a": {"q": 2}, "b": 1}),
    # a node of the same kind takes the anchor over: the aliases follow it
    ("a: &x {k: 1}\nb: *x\n", set_(["a"], {"k": 2}),
     "a: &x {k: 2}\nb: *x\n", {"a": {"k": 2}, "b": {"k": 2}}),
    # set-many carries nothing over
    ("a: &x {k: 1}\nb: *x\n", set_many([(["a"], {"k": 2})]),
     "a:\n  k: 2\nb: &x {k: 1}\n", {"a": {"k": 2}, "b": {"k": 1}}),
    ("a: &x 1\nb: *x\nc: *x\n", set_many([(["a"], 2), (["b"], 3)]),
     "a: 2\nb: 3\nc: &x 1\n", {"a": 2, "b": 3, "c": 1}),
    # moved after its alias
    ("a: &x 1\nb: *x\n", move(["a"], ["c"]),
     "b: &x 1\nc: *x\n", {"b": 1, "c": 1}),
    # an alias moved ahead of its anchor
    ("z: 0\na: &x 1\nb: *x\n", move(["b"], ["z"]),
     "z: &x 1\na: *x\n", {"z": 1, "a": 1}),
    # sorting an alias ahead of its anchor
    ("z: &x 1\ny: *x\n", sort([]),
     "y: &x 1\nz: *x\n", {"y": 1, "z": 1}),
    ("m:\n  z: &x [1]\n  y: *x\nn: *x\n", sort(["m"]),
     "m:\n  y: &x [1]\n  z: *x\nn: *x\n", {"m": {"y": [1], "z": [1]}, "n": [1]}),
    # the anchor removed or renamed
    ("a: &x {k: 1}\nb: *x\nc: *x\n", remove_anchor(["a"]),
     "a: {k: 1}\nb: &x {k: 1}\nc: *x\n", {"a": {"k": 1}, "b": {"k": 1}, "c": {"k": 1}}),
    ("a: &x 1\nb: *x\n", set_anchor(["a"], "y"),
     "a: &y 1\nb: &x 1\n", {"a": 1, "b": 1}),
    # a name defined again before an alias of its earlier definition
    ("a: &x 1\nb: 2\nc: *x\n", set_anchor(["b"], "x"),
     "a: &x 1\nb: &x 2\nc: &x 1\n", {"a": 1, "b": 2, "c": 1}),
    # an anchored key renamed
    ("&k a: 1\nb: *k\n", rename(["a"], "c"),
     "c: 1\nb: &k a\n", {"c": 1, "b": "a"}),
    # a collection defines its name again at its end, over the same name inside
    ("a: &x\n  p: &x 1\nb: *x\n", delete(["a"]),
     "b: &x\n  p: &x 1\n", {"b": {"p": 1}}),
    # an alias inside the node it refers to reads as None and stays None
    ("b: &y [1, *y]\nc: *y\n", remove_anchor(["b"]),
     "b: [1, null]\nc: &y [1, *y]\n", {"b": [1, None], "c": [1, None]}),
    ("b: &y [1, *y]\n", set_anchor(["b", 0], "y"),
     "b: &y [&y 1, null]\n", {"b": [1, None]}),
]


@pytest.mark.parametrize("source, edit, expected, data", ROUTES)
def test_aliases_keep_their_values(source, edit, expected, data):
    doc = korvel.parse(source)
    edit(doc)
    assert doc.source() == expected
    assert doc.to_dict() == data
    assert korvel.safe_load(doc.source()) == data
    doc.reparse()
    assert doc.to_dict() == data


def test_a_failed_edit_leaves_aliases_and_text_alone():
    source = "a: &x {k: 1}\nb: *x\n"
    doc = korvel.parse(source)
    with pytest.raises(korvel.YamlEditError):
        doc._set_many_path([(["a"], 5), (["b", "c"], 1)])
    assert doc.source() == source
    assert doc._revision() == 0


def test_a_rolled_back_transaction_restores_the_anchor():
    source = "a: &x {k: 1}\nb: *x\n"
    doc = korvel.parse(source)
    with pytest.raises(KeyError):
        with doc:
            doc._delete_path(["a"])
            raise KeyError("roll back")
    assert doc.source() == source
    assert doc.to_dict() == {"a": {"k": 1}, "b": {"k": 1}}


# ---- anchor names ------------------------------------------------------------

# (name, message)
BAD_NAMES = [
    ("", "invalid anchor name: it is empty"),
    ("x y", "invalid anchor name: U+0020 (white space) is not allowed"),
    ("x\tz", "invalid anchor name: U+0009 (white space) is not allowed"),
    ("x\nevil: 1", "invalid anchor name: U+000A (a line break) is not allowed"),
    ("x\r", "invalid anchor name: U+000D (a line break) is not allowed"),
    ("x\u2028", "invalid anchor name: U+2028 (a line break) is not allowed"),
    ("x\u3000", "invalid anchor name: U+3000 (white space) is not allowed"),
    ("x,y", "invalid anchor name: ',' (U+002C, a flow indicator) is not allowed"),
    ("x]", "invalid anchor name: ']' (U+005D, a flow indicator) is not allowed"),
    ("[x", "invalid anchor name: '[' (U+005B, a flow indicator) is not allowed"),
    ("{}", "invalid anchor name: '{' (U+007B, a flow indicator) is not allowed"),
    ("x\x07", "invalid anchor name: U+0007 (not printable) is not allowed"),
    ("\ufeffx", "invalid anchor name: U+FEFF (not printable) is not allowed"),
]


@pytest.mark.parametrize("name, message", BAD_NAMES)
def test_names_yaml_does_not_allow_are_refused(name, message):
    source = "a: 1\nb: 2\n"
    doc = korvel.parse(source)
    with pytest.raises(ValueError) as info:
        doc._set_anchor_path(["a"], name)
    assert type(info.value) is korvel.YamlEditError
    assert str(info.value) == message
    assert doc._revision() == 0
    assert doc.source() == source
    assert doc._get_anchor(["a"]) is None


@pytest.mark.parametrize("name", ["base-config", "x:", "a&b", "x'y", "é", "*", "x\u200by"])
def test_other_names_read_back_as_written(name):
    doc = korvel.parse("a: 1\nb: 2\n")
    doc._set_anchor_path(["a"], name)
    doc.reparse()
    assert doc._get_anchor(["a"]) == name
    assert doc.to_dict() == {"a": 1, "b": 2}


# ---- random edits --------------------------------------------------------------

NAMES = st.sampled_from(["x", "y"])
TOP_KEYS = ["a", "b", "c", "d", "e", "f"]


@st.composite
def anchored_documents(draw):
    """Top-level pairs whose values define anchors and use aliases of the
    names defined before them (a name may be defined again)."""
    defined = []

    def anchor():
        if not draw(st.booleans()):
            return ""
        name = draw(NAMES)
        defined.append(name)
        return f"&{name} "

    def leaf():
        if defined and draw(st.integers(0, 3)) == 0:
            return "*" + draw(st.sampled_from(defined))
        return anchor() + draw(st.sampled_from(["1", "text", "[1, 2]", "{p: 1}"]))

    lines = []
    for key in draw(st.lists(st.sampled_from(TOP_KEYS), min_size=2, max_size=5, unique=True)):
        kind = draw(st.sampled_from(["leaf", "map", "seq"]))
        if kind == "leaf":
            lines.append(f"{key}: {leaf()}")
            continue
        head = anchor()
        # the anchor precedes the entries: they may refer to it
        lines.append(f"{key}: {head}".rstrip())
        for sub in draw(st.lists(st.sampled_from(["p", "q", "r"]), min_size=1, max_size=3,
                                 unique=True)):
            lines.append(f"  {sub}: {leaf()}" if kind == "map" else f"  - {leaf()}")
    return "\n".join(lines) + "\n"


@st.composite
def top_level_edit(draw, doc):
    """(name, callable, top-level keys it addresses); every path has one
    segment, so no edit lands inside an anchored node."""
    keys = list(doc.to_dict())
    key = draw(st.sampled_from(keys))
    op = draw(st.sampled_from(["delete", "set_many", "move", "sort", "remove_anchor",
                               "set_anchor", "rename"]))
    if op == "delete":
        return op, lambda: doc._delete_path([key]), {key}
    if op == "set_many":
        other = draw(st.sampled_from(keys))
        return op, lambda: doc._set_many_path([([key], 5), ([other], {"m": 1})]), {key, other}
    if op == "move":
        dst = draw(st.sampled_from(keys + ["new"]))
        return op, lambda: doc._move_path([key], [dst]), {key, dst}
    if op == "sort":
        return op, lambda: doc._sort_keys_path([]), set()
    if op == "remove_anchor":
        return op, lambda: doc._remove_anchor_path([key]), set()
    if op == "set_anchor":
        name = draw(NAMES)
        return op, lambda: doc._set_anchor_path([key], name), set()
    new = draw(st.sampled_from(["g", "h"]))
    return op, lambda: doc._rename_path([key], new), {key, new}


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(source=anchored_documents(), data=st.data())
def test_random_edits_keep_the_values_of_aliases(source, data):
    doc = korvel.parse(source)
    for _ in range(data.draw(st.integers(1, 5))):
        before = doc.to_dict()
        if not before:
            break
        name, edit, addressed = data.draw(top_level_edit(doc))
        try:
            edit()
        except korvel.YamlEditError:
            continue
        text = doc.source()
        after = doc.to_dict()
        assert korvel.safe_load(text) == after, (name, text)
        # Values are kept by any edit; aliases among them are the point.
        for key, value in before.items():
            if key not in addressed and key in after:
                assert after[key] == value, (name, key, text)
        if data.draw(st.booleans()):
            doc.flush_source()
