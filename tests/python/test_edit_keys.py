"""Mapping keys through edits: their text survives the writer, and a key the
text repeats (duplicate keys allowed, or null-like keys) is edited where its
value comes from."""

import pytest

import korvel

# Keys whose plain form would read back as something else (white space that
# is dropped or separates, indicators, comment starts) or only as itself.
KEYS = ["\xa0", " ", "\t", "\n", "\u3000", "\u2028", "", "-", "? x", "a: b", "#x",
        "true", "1", "null", " lead", "trail ", "x\xa0", "\xa0x"]


def reread(text, **options):
    return korvel.safe_loads(text, **options)[0]


@pytest.mark.parametrize("key", KEYS)
@pytest.mark.parametrize("source, parent", [("a: 1\n", []), ("{a: 1}\n", []),
                                            ("m:\n  a: 1\n", ["m"])])
def test_a_new_key_keeps_its_text(source, parent, key):
    doc = korvel.parse(source)
    doc._set_path(parent + [key], 1)
    target = doc.to_dict()
    for segment in parent:
        target = target[segment]
    assert target == {"a": 1, key: 1}
    assert reread(doc.source()) == doc.to_dict(), doc.source()


@pytest.mark.parametrize("key", KEYS)
@pytest.mark.parametrize("source", ["a: 1\nb: 2\n", "{a: 1, b: 2}\n"])
def test_a_renamed_key_keeps_its_text(source, key):
    doc = korvel.parse(source)
    doc._rename_path(["a"], key)
    assert doc.to_dict() == {key: 1, "b": 2}
    assert reread(doc.source()) == doc.to_dict(), doc.source()


@pytest.mark.parametrize("key", KEYS)
@pytest.mark.parametrize("flow", [False, True])
def test_to_yaml_keeps_the_text_of_every_key(key, flow):
    doc = korvel.parse("{a: 1}\n" if flow else "a: 1\n")
    doc[key] = 2
    expected = {"a": 1, key: 2}
    assert reread(doc.to_yaml()) == expected, doc.to_yaml()
    assert reread(korvel.parse(doc.to_yaml()).to_yaml()) == expected


# Plain keys the parser reads whose plain text resolves to null once the
# white space around it is trimmed.
@pytest.mark.parametrize("source, key", [
    ("\xa0: 1\n", "\xa0"),
    ("\u3000: 1\n", "\u3000"),
    ("\u2028: 1\n", "\u2028"),
    ("? \xa0\n: 1\n", "\xa0"),
    ("{\xa0: 1}\n", "\xa0"),
    ("m:\n  \xa0: 1\n", None),
])
def test_to_yaml_of_a_parsed_plain_key(source, key):
    doc = korvel.parse(source)
    data = doc.to_dict()
    assert key is None or key in data
    assert reread(doc.to_yaml()) == data, doc.to_yaml()
    # An edit elsewhere that re-emits the document keeps the key too.
    doc._set_flow_style_path([], not doc._get_flow_style([]))
    assert reread(doc.source()) == data, doc.source()


# Keys written next to an explicit key ("? k"): the new entry stays its own,
# at the mapping's column. (source, edit, the data the text now holds)
BESIDE_EXPLICIT_KEYS = [
    # an empty key on a line of its own would give its value to "? b"
    ("? b\nc: 3\n", lambda d: d._rename_path(["c"], ""), {"b": None, "": 3}),
    ("? b\n# c\nc: 3\n", lambda d: d._rename_path(["c"], ""), {"b": None, "": 3}),
    ("x:\n  ? b\n  c: 3\n", lambda d: d._rename_path(["x", "c"], ""),
     {"x": {"b": None, "": 3}}),
    ("- ? b\n  c: 3\n", lambda d: d._rename_path([0, "c"], ""), [{"b": None, "": 3}]),
    ("? b\nc: 3\n", lambda d: d._move_path(["c"], [""]), {"b": None, "": 3}),
    # an explicit key on the lines below its "?" does not stand at the
    # mapping's column
    ("?\n []: x\n", lambda d: d._set_path(["k"], 1), {"{[]: x}": None, "k": 1}),
    ("?\n []: x\n", lambda d: d._set_path(["{[]: y}"], [1]), {"{[]: x}": None, "{[]: y}": [1]}),
    ("?\n  long key\n: 1\n", lambda d: d._set_path(["k"], 2), {"long key": 1, "k": 2}),
    # ...and its "?" line belongs to its pair
    ("?\n  k\n", lambda d: d._set_path(["k"], 1), {"k": 1}),
    ("ey:\n? \n  by a knee injury.\n",
     lambda d: (d._rename_path(["by a knee injury."], "renamed"), d._set_path(["renamed"], 10**30)),
     {"ey": None, "renamed": 10**30}),
]


@pytest.mark.parametrize("source, edit, data", BESIDE_EXPLICIT_KEYS)
def test_an_entry_written_beside_an_explicit_key_stays_its_own(source, edit, data):
    doc = korvel.parse(source)
    edit(doc)
    assert doc.to_dict() == data
    assert reread(doc.source()) == data, doc.source()


# ---------------------------------------------------------------------------
# Repeated keys


def duplicates(source):
    return korvel.parse(source, allow_duplicate_keys=True)


def assert_consistent(doc):
    assert reread(doc.source(), allow_duplicate_keys=True) == doc.to_dict(), doc.source()


# (source, path of the repeated key, its value now)
REPEATED = [
    ("g: 1\nh: 2\ng: 3\n", ["g"], 3),
    ("g: 1\nh: 2\ng: 3\ni: 4\ng: 5\n", ["g"], 5),
    ("# about g\ng: 1\nh: 2\n# about the last g\ng: 3\ni: 4\n", ["g"], 3),
    ("m:\n  g:\n    x: 1\n  h: 2\n  g:\n    - 3\nz: 0\n", ["m", "g"], [3]),
    ("g: 1\nh: 2\n'g': 3\n", ["g"], 3),
]


@pytest.mark.parametrize("source, path, value", REPEATED)
def test_reads_return_the_last_occurrence(source, path, value):
    doc = duplicates(source)
    data = doc.to_dict()
    for segment in path:
        data = data[segment]
    assert data == value
    if len(path) == 1:
        assert doc[path[0]] == value
        assert doc.get(path[0]) == value


def test_path_reads_address_the_last_occurrence():
    doc = duplicates("g: !a 1  # first\nh: 2\ng: !b 3  # last\n")
    assert doc._get_comment(["g"]) == "last"
    assert doc._get_tag(["g"]) == "!b"


# (source, edit, expected source)
REPEATED_EDITS = [
    # setting changes the last occurrence and keeps every other line
    ("g: 1\nh: 2\ng: 3\n", ("_set_path", ["g"], 9), "g: 1\nh: 2\ng: 9\n"),
    ("g: 1\nh: 2\ng: 3\ni: 4\ng: 5\n", ("_set_path", ["g"], 9), "g: 1\nh: 2\ng: 3\ni: 4\ng: 9\n"),
    ("m:\n  g:\n    x: 1\n  h: 2\n  g:\n    - 3\nz: 0\n", ("_set_path", ["m", "g", 0], 9),
     "m:\n  g:\n    x: 1\n  h: 2\n  g:\n    - 9\nz: 0\n"),
    ("g: 1\nh: 2\n'g': 3\n", ("_set_path", ["g"], "x"), "g: 1\nh: 2\n'g': x\n"),
    # deleting removes every occurrence, with the comments directly above
    ("g: 1\nh: 2\ng: 3\n", ("_delete_path", ["g"]), "h: 2\n"),
    ("# about g\ng: 1\nh: 2\n# about the last g\ng: 3\ni: 4\n", ("_delete_path", ["g"]),
     "h: 2\ni: 4\n"),
    ("g: 1\nh: 2\ng: 3\ni: 4\ng: 5\n", ("_delete_path", ["g"]), "h: 2\ni: 4\n"),
    ("m:\n  g:\n    x: 1\n  h: 2\n  g:\n    - 3\nz: 0\n", ("_delete_path", ["m", "g"]),
     "m:\n  h: 2\nz: 0\n"),
    ("g: 1\nh: 2\ng: 3\n", ("_move_path", ["g"], ["k"]), "h: 2\nk: 3\n"),
    # renaming renames the last occurrence; the earlier ones would come back
    ("g: 1\nh: 2\ng: 3\n", ("_rename_path", ["g"], "k"), "h: 2\nk: 3\n"),
    # metadata edits address the last occurrence
    ("g: 1\nh: 2\ng: 3\n", ("_set_comment_path", ["g"], "c", False), "g: 1\nh: 2\ng: 3  # c\n"),
    ("g: 1\nh: 2\ng: 3\n", ("_set_tag_path", ["g"], "!!int"), "g: 1\nh: 2\ng: !!int 3\n"),
    ("g: 1\nh: 2\ng: x\n", ("_set_scalar_style_path", ["g"], "double_quoted"),
     'g: 1\nh: 2\ng: "x"\n'),
    ("g: 1\nh: 2\ng: 3\n", ("_set_anchor_path", ["g"], "a"), "g: 1\nh: 2\ng: &a 3\n"),
    # an anchor the text of an earlier occurrence defines stays with the
    # alias that means it
    ("g: &x 1\nh: 2\ng: 3\ni: *x\n", ("_delete_path", ["g"]), "h: 2\ni: &x 1\n"),
    ("~: &x 1\n~: 2\nb: *x\nc: 3\n", ("_rename_path", ["~"], "k"), "k: 2\nb: &x 1\nc: 3\n"),
    ("~: &x 1\n~: 2\nb: *x\nc: 3\n", ("_delete_path", ["b"]), "~: 2\nc: 3\n"),
    ("~: &x 1\n~: 2\nb: *x\nc: 3\n", ("_set_path", ["c"], 9), "~: &x 1\n~: 2\nb: *x\nc: 9\n"),
    ("~: 1\nb: &x 5\n~: *x\nc: 3\n", ("_delete_path", ["b"]), "~: &x 5\nc: 3\n"),
    # in a flow mapping the separators do not follow lines: the mapping is
    # written again
    ("{ a: 1,\n  b: 2,\n  a: 3 }\n", ("_rename_path", ["a"], "k"), "{k: 3, b: 2}\n"),
    ("{\n : x\r,\n  !!str : b,\n}\n", ("_rename_path", [""], "k"), "{k: b}\n"),
    ("{ a: 1,\n  b: 2,\n  a: 3 }\n", ("_delete_path", ["a"]), "{b: 2}\n"),
    # the other keys are edited as before
    ("g: 1\nh: 2\ng: 3\n", ("_set_path", ["h"], 9), "g: 1\nh: 9\ng: 3\n"),
    ("g: 1\nh: 2\ng: 3\n", ("_delete_path", ["h"]), "g: 1\ng: 3\n"),
]


@pytest.mark.parametrize("source, edit, expected", REPEATED_EDITS)
def test_edits_of_a_repeated_key(source, edit, expected):
    doc = duplicates(source)
    name, *args = edit
    getattr(doc, name)(*args)
    assert doc.source() == expected
    assert_consistent(doc)


@pytest.mark.parametrize("source, key", [
    ("~: 1\nh: 2\n~: 3\n", "~"),
    ("null: 1\nh: 2\nnull: 3\n", "null"),
])
def test_repeated_null_like_keys_need_no_option(source, key):
    doc = korvel.parse(source)
    doc[key] = 9
    assert doc.source() == source.replace("3", "9")
    assert reread(doc.source()) == doc.to_dict() == {key: 9, "h": 2}
    doc = korvel.parse(source)
    del doc[key]
    assert doc.source() == "h: 2\n"


def test_edits_of_a_repeated_key_before_and_after_a_flush():
    doc = duplicates("g: 1\nh: 2\ng: 3\n")
    doc["i"] = 5
    doc["g"] = 4
    assert doc.source() == "g: 1\nh: 2\ng: 4\ni: 5\n"
    # After the flush the edits go on splicing into the new text.
    doc._rename_path(["g"], "k")
    assert_consistent(doc)
    del doc["k"]
    assert_consistent(doc)
    assert doc.to_dict() == {"h": 2, "i": 5}


def test_a_repeated_key_that_cannot_be_spliced_is_re_emitted():
    # The first occurrence shares its line with the item's dash.
    doc = duplicates("s:\n  - g: 1\n    h: 2\n    g: 3\n")
    doc._delete_path(["s", 0, "g"])
    assert_consistent(doc)
    assert doc.to_dict() == {"s": [{"h": 2}]}


# (source, path of a repeated key): renamed, only its last occurrence stays
# in the text, and the document's order of keys is the order read back
RENAMED_IN_ORDER = [
    ("g: 1\nh: 2\ng: 3\ni: 4\n", ["g"]),
    ("g: 1\ng: 2\nh: 3\ng: 4\n", ["g"]),
    ("m:\n  g: 1\n  h: 2\n  g: 3\n  i: 4\n", ["m", "g"]),
    (": >\n    b\ncomplex4:\n  ? >\n: b\ncomp:\n", [""]),
]


@pytest.mark.parametrize("source, path", RENAMED_IN_ORDER)
def test_a_renamed_repeated_key_takes_the_place_of_its_last_occurrence(source, path):
    doc = duplicates(source)
    doc._rename_path(path, "k")
    reread = korvel.safe_load(doc.source())
    assert json_order(reread) == json_order(doc.to_dict())


def json_order(data):
    """The data with every mapping's keys in their order, as nested lists."""
    if isinstance(data, dict):
        return [[key, json_order(value)] for key, value in data.items()]
    if isinstance(data, list):
        return [json_order(item) for item in data]
    return data


# (source, edit, expected source, None when the edit is refused): a path names
# a key as the loaded data shows it, so an alias key or a collection key is
# addressed by that string and an edit never adds a second key that loads the
# same
LOADED_KEYS = [
    ("&a a: &b b\n*b : *a\n", ("_set_path", ["b"], 5), "&a a: &b b\n*b : 5\n"),
    ("&a a: &b b\n*b : *a\n", ("_delete_path", ["b"]), "&a a: &b b\n"),
    ("? [a, 1]\n: x\nk: v\n", ("_set_path", ["[a, 1]"], "y"), "? [a, 1]\n: y\nk: v\n"),
    ("? {x: 1}\n: x\nk: v\n", ("_set_path", ["{x: 1}", 0], 2), None),
    ("? - a\n: x\nk: v\n", ("_set_comment_path", ["[a]"], "c", False), "? - a\n: x  # c\nk: v\n"),
]


@pytest.mark.parametrize("source, edit, expected", LOADED_KEYS)
def test_paths_address_keys_as_loaded(source, edit, expected):
    doc = korvel.parse(source)
    name, *args = edit
    try:
        getattr(doc, name)(*args)
    except korvel.YamlEditError:
        assert expected is None
    else:
        assert doc.source() == expected
    assert korvel.safe_load(doc.source()) == doc.to_dict()


@pytest.mark.parametrize("source, key", [
    ("&a a: &b b\n*b : *a\n", "b"),
    ("? [a, 1]\n: x\nk: v\n", "[a, 1]"),
    ("k: v\n? [!!int 0x1F, 'q']\n: x\n", "[31, q]"),
])
def test_reads_and_renames_see_keys_as_loaded(source, key):
    doc = korvel.parse(source)
    value = doc.to_dict()[key]
    assert doc[key] == doc.get(key) == doc._copy_path([key]) == value
    assert key in doc
    other = next(k for k in doc.to_dict() if k != key)
    with pytest.raises(korvel.YamlEditError, match="rename-key-exists"):
        doc._rename_path([other], key)
