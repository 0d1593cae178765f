"""Comments and edits: a comment line is written once, whatever the edit, and
lines inside a block scalar are content, never comments."""

import pytest

import korvel


def edited(source, *edits):
    doc = korvel.parse(source)
    for name, *args in edits:
        getattr(doc, name)(*args)
    return doc


def comment_lines(text):
    return [line.strip() for line in text.splitlines() if line.lstrip().startswith("#")]


ABOUT_B = "a: 1\n# about b\nb: x\n"
ITEM_C = "- 1\n# c\n- 2\n"

# (source, edits, expected source after the flush)
KEPT_ONCE = [
    # the comment above an edited pair or item stays as written, once
    (ABOUT_B, [("_set_path", ["b"], 6)], "a: 1\n# about b\nb: 6\n"),
    ("a: 1\n# one\n#two\nb: 2\n", [("_set_path", ["b"], 6)], "a: 1\n# one\n#two\nb: 6\n"),
    ("a: 1\n# about m\nm:\n  x: 1\n", [("_set_path", ["m"], 2)], "a: 1\n# about m\nm: 2\n"),
    ("a: 1\n# about m\nm:\n  x: 1\n", [("_set_path", ["m", "x"], 2)],
     "a: 1\n# about m\nm:\n  x: 2\n"),
    (ITEM_C, [("_set_path", [1], "new")], "- 1\n# c\n- new\n"),
    ("k:\n  - 1\n  # c\n  - 2\n", [("_set_path", ["k", 1], "new")], "k:\n  - 1\n  # c\n  - new\n"),
    (ITEM_C, [("_set_path", [1], {"x": 1})], "- 1\n# c\n- x: 1\n"),
    (ITEM_C, [("_set_many_path", [([1], 3)])], "- 1\n# c\n- 3\n"),
    (ITEM_C, [("_move_path", [0], [1])], "# c\n- 1\n"),
    (ABOUT_B, [("_set_tag_path", ["b"], "!!str")], "a: 1\n# about b\nb: !!str x\n"),
    (ABOUT_B, [("_set_scalar_style_path", ["b"], "single_quoted")], "a: 1\n# about b\nb: 'x'\n"),
    (ABOUT_B, [("_set_anchor_path", ["b"], "n")], "a: 1\n# about b\nb: &n x\n"),
    (ITEM_C, [("_set_tag_path", [1], "!!str")], "- 1\n# c\n- !!str 2\n"),
    (ABOUT_B, [("_set_comment_path", ["b"], "new", False)], "a: 1\n# about b\nb: x  # new\n"),
    (ABOUT_B, [("_rename_path", ["b"], "z")], "a: 1\n# about b\nz: x\n"),
    ("m:\n  # about y\n  y: 1\n  x: 2\nn: 0\n", [("_sort_keys_path", ["m"])],
     "m:\n  x: 2\n  # about y\n  y: 1\nn: 0\n"),
    # an item's own comment edits rewrite the comment lines above it
    (ITEM_C, [("_set_comment_path", [1], "new")], "- 1\n# new\n- 2\n"),
    (ITEM_C, [("_set_comment_path", [1], "new", False)], "- 1\n- 2  # new\n"),
    (ITEM_C, [("_remove_comment_path", [1])], "- 1\n- 2\n"),
    ("- 1\n# one\n# two\n- 2\n", [("_remove_comment_path", [1])], "- 1\n- 2\n"),
    # the comment above the first item is the sequence's: it stays
    ("# top\n- 1\n- 2\n", [("_set_comment_path", [0], "new")], "# top\n# new\n- 1\n- 2\n"),
    (ABOUT_B, [("_remove_comment_path", ["b"])], "a: 1\nb: x\n"),
    ("a: 1\n# about b\nb: x  # own\n", [("_remove_comment_path", ["b"])], "a: 1\nb: x\n"),
    # a new item goes above the comment lines of the item it is put before
    ("s:\n  - 1\n  # about 2\n  - 2\n", [("_insert_path", ["s"], 1, 9)],
     "s:\n  - 1\n  - 9\n  # about 2\n  - 2\n"),
    # comment lines below a block scalar an edit writes, or below one whose
    # following lines an edit takes away, move left of its body: they stay
    # comments (those already left of it stay as they are)
    ("a: 1\n  # trail\n",
     [("_set_path", ["a"], "x"), ("_set_scalar_style_path", ["a"], "literal")],
     "a: |-\n  x\n# trail\n"),
    ("a: 1\n  # trail\n",
     [("_set_path", ["a"], "x"), ("source",), ("_set_scalar_style_path", ["a"], "literal")],
     "a: |-\n  x\n# trail\n"),
    ("a: |\n  x\nb: 1\n  # c\n", [("_delete_path", ["b"])], "a: |\n  x\n# c\n"),
    ("a: x\nb: y\n  # t\n",
     [("_set_scalar_style_path", ["a"], "literal"), ("_delete_path", ["b"])], "a: |-\n  x\n# t\n"),
    ("- 1\n  # c\n- 2\n", [("_set_path", [0], "x"), ("_set_scalar_style_path", [0], "folded")],
     "- >-\n  x\n# c\n- 2\n"),
    # (lines of a body may look like openers, and stand left of theirs)
    ("4:\n  >\n x\n  |\nz4:\n  >\n   ", [("_delete_path", ["z4"])], "4:\n  >\n x\n  |\n"),
    # (a " #" inside a quoted key starts no comment)
    ("\"a #b\": x\n  # c\n", [("_set_scalar_style_path", ["a #b"], "literal")],
     "\"a #b\": |-\n  x\n# c\n"),
    ("--- # x\n", [("_set_comment_path", [], "c", False), ("source",),
                   ("_set_path", [], {"5": 5, "a #b": None}), ("source",),
                   ("_set_path", ["a #b"], "5"), ("source",),
                   ("_set_scalar_style_path", ["a #b"], "literal")],
     "---\n\"5\": 5\n\"a #b\": |-\n  5\n# c\n"),
    ("top:\n  a: x\n # c\n      # d\n", [("_set_scalar_style_path", ["top", "a"], "literal")],
     "top:\n  a: |-\n    x\n # c\n      # d\n"),
    ("a: x\r\n    \r\n  # one\r\n    # two\r\nb: 2\r\n",
     [("_set_scalar_style_path", ["a"], "literal")],
     "a: |-\r\n  x\r\n\r\n# one\r\n# two\r\nb: 2\r\n"),
    # ...also when the document is rendered from its tree
    ("---\na: x\n  # t\n",
     [("_set_path", ["b"], "y"), ("_set_scalar_style_path", ["b"], "literal")],
     "---\na: x\nb: |-\n  y\n# t\n"),
    # a white-space line holding a tab below a block scalar is emptied: a tab
    # cannot start a line of its body
    ("foo: |\n\nbar: 1\n\t\nba2: 1\n", [("_delete_path", ["ba2"]), ("_delete_path", ["bar"])],
     "foo: |\n\n\n"),
    ("foo: |\n  x\nbar: 1\n \t \nba2: 1\n", [("_delete_path", ["bar"])],
     "foo: |\n  x\n\nba2: 1\n"),
    # an empty value's own-line comment goes after its key's ":": below the
    # key it would read as a comment after the mapping, and a document
    # rendered again would keep it there and write it once more
    ("a: 1\ne:\n", [("_set_comment_path", ["e"], "5")], "a: 1\ne:  # 5\n"),
    ("---\nx: 1\n...\n---\nk: 1\ne:\n",
     [("_set_comment_path", ["e"], "5"), ("_sort_keys_path", []),
      ("_set_path", ["e"], "5"), ("_set_scalar_style_path", ["e"], "literal")],
     "---\nx: 1\n...\n---\ne:\n  # 5\n  |-\n  5\nk: 1\n"),
]


@pytest.mark.parametrize("source, edits, expected", KEPT_ONCE)
def test_comment_lines_are_written_once(source, edits, expected):
    doc = edited(source, *edits)
    assert doc.source() == expected
    assert korvel.safe_load(expected) == doc.to_dict()


# Edits repeated through flush and reparse: the comments neither multiply nor
# move off their entries.
CYCLES = [
    (ABOUT_B, lambda d, i: d._set_path(["b"], i)),
    (ABOUT_B, lambda d, i: d._set_tag_path(["b"], "!!str")),
    (ITEM_C, lambda d, i: d._set_path([1], i)),
    (ITEM_C, lambda d, i: d._set_scalar_style_path([1], "double_quoted")),
    ("s:\n  - 1\n  # c\n  - a: 1\n    # about b\n    b: 2\n",
     lambda d, i: d._set_path(["s", 1, "b"], i)),
    ("s:\n  - 1\n  # c\n  - a: 1\n    b: 2\n", lambda d, i: d._set_path(["s", 1], {"a": i})),
]


@pytest.mark.parametrize("source, edit", CYCLES)
def test_edit_flush_reparse_cycles_keep_each_comment_once(source, edit):
    doc = korvel.parse(source)
    for i in range(3):
        edit(doc, i)  # spliced
        text = doc.source()
        assert comment_lines(text) == comment_lines(source), text
        assert korvel.safe_load(text) == doc.to_dict()
        edit(doc, i + 10)  # after the flush: the tree is rendered
        text = doc.source()
        assert comment_lines(text) == comment_lines(source), text
        assert korvel.safe_load(text) == doc.to_dict()
        doc.reparse()


# (source, path, the comment read there)
READ = [
    (ABOUT_B, ["b"], "about b"),
    ("a: 1\n# about b\nb: x  # own\n", ["b"], "own"),
    ("a: 1\n# about m\nm:\n  x: 1\n", ["m"], "about m"),
    ("a:  # after the key\n  x: 1\n", ["a"], "after the key"),
    (ITEM_C, [1], "c"),
    # a comment line inside a block scalar is content
    ("a: |\n  x\n  # y\nb: 2\n", ["b"], None),
]


@pytest.mark.parametrize("source, path, expected", READ)
def test_comment_above_a_key_is_read_and_removed_through_the_api(source, path, expected):
    doc = korvel.parse(source)
    assert doc._get_comment(path) == expected
    doc._remove_comment_path(path)
    assert doc._get_comment(path) is None
    text = doc.source()
    assert korvel.safe_load(text) == doc.to_dict()
    assert korvel.parse(text)._get_comment(path) is None


# (source, edits, expected): lines of a block scalar (or of a quoted scalar
# over several lines) that look like comments are never taken for one
BLOCK_SCALAR_LINES = [
    ("steps:\n  - run: |\n      make\n      # then test\n  - run: make test\n",
     [("_delete_path", ["steps", 1])], "steps:\n  - run: |\n      make\n      # then test\n"),
    ("a: |\n  x\n  # y\nb: 2\nc: 3\n", [("_delete_path", ["b"])], "a: |\n  x\n  # y\nc: 3\n"),
    ("a: >-\n  x\n\n  # y\nb: 2\nc: 3\n", [("_delete_path", ["b"])], "a: >-\n  x\n\n  # y\nc: 3\n"),
    ('a: "x\n  # y"\nb: 2\nc: 3\n', [("_delete_path", ["b"])], 'a: "x\n  # y"\nc: 3\n'),
    ("- a:\n    b: |\n      x\n      # y\n- 2\n- 3\n", [("_delete_path", [1])],
     "- a:\n    b: |\n      x\n      # y\n- 3\n"),
    # the real comment below the scalar goes with its entry, the content stays
    ("a: |\n  x\n  # y\n# about b\nb: 2\nc: 3\n", [("_delete_path", ["b"])],
     "a: |\n  x\n  # y\nc: 3\n"),
    ("a: |\n  x\n  # y\nb: 2\n", [("_remove_comment_path", ["b"])], "a: |\n  x\n  # y\nb: 2\n"),
    ("s:\n  - |\n    x\n    # y\n  - 2\n", [("_insert_path", ["s"], 1, 9)],
     "s:\n  - |\n    x\n    # y\n  - 9\n  - 2\n"),
    ("s:\n  - |\n    x\n    # y\n  - 2\n", [("_set_comment_path", ["s", 1], "c")],
     "s:\n  - |\n    x\n    # y\n  # c\n  - 2\n"),
]


@pytest.mark.parametrize("source, edits, expected", BLOCK_SCALAR_LINES)
def test_block_scalar_lines_are_never_comments(source, edits, expected):
    doc = edited(source, *edits)
    assert doc.source() == expected
    assert korvel.safe_load(expected) == doc.to_dict()


def test_item_comment_is_written_above_its_dash():
    doc = korvel.parse("k:\n  - 1\n  # c\n  - a: 1\n    b: 2\n  # d\n  - [x]\n")
    assert doc._get_comment(["k", 1]) == "c"
    text = doc.to_yaml()
    assert text == "k:\n  - 1\n  # c\n  - a: 1\n    b: 2\n  # d\n  - [x]\n"
    assert korvel.parse(text)._get_comment(["k", 1]) == "c"
