"""Structural edits of YamlDocument and how they reach the source text."""

import pytest

import korvel


def edited(source, *edits):
    doc = korvel.parse(source)
    for name, *args in edits:
        getattr(doc, name)(*args)
    return doc


NESTED = ("top:\n    deep:\n        - 1   # one\n        - 2\n"
          "    other: >-\n        folded\n        text\n")

# (source, edits, expected source after the flush)
SPLICED = [
    # a changed pair changes its own line and nothing else
    ("a: 1\n# note\nb: 2\n", [("_set_path", ["a"], 5)], "a: 5\n# note\nb: 2\n"),
    ("a: 1\nb: 2\n", [("_set_path", ["b"], 3)], "a: 1\nb: 3\n"),
    ("a: 1\nb: 2\n", [("_set_path", ["c"], 4)], "a: 1\nb: 2\nc: 4\n"),
    ("a: 1", [("_set_path", ["c"], 4)], "a: 1\nc: 4\n"),
    ("x:   'keep'   # c\na: 1\n", [("_set_path", ["a"], 2)], "x:   'keep'   # c\na: 2\n"),
    # quoting carried over only where it cannot change the data
    ("a: 'old'\n", [("_set_path", ["a"], "new")], "a: 'new'\n"),
    ("a: 'old'\n", [("_set_path", ["a"], 5)], "a: 5\n"),
    ("a: 'old'\n", [("_set_path", ["a"], "two words")], "a: two words\n"),
    ("a: \"old\"\n", [("_set_path", ["a"], "5")], 'a: "5"\n'),
    # sequences
    ("s:\n  - 1\n  - 2\n  - 3\n", [("_set_path", ["s", -1], 9)], "s:\n  - 1\n  - 2\n  - 9\n"),
    ("s:\n  - 1\n  - 2\n", [("_insert_path", ["s"], 0, 0)], "s:\n  - 0\n  - 1\n  - 2\n"),
    ("s:\n  - 1\n  - 2\nt: 0\n", [("_insert_path", ["s"], 2, 3)],
     "s:\n  - 1\n  - 2\n  - 3\nt: 0\n"),
    ("s:\n  - 1\n  - 2\n", [("_append_path", ["s"], "true")], 's:\n  - 1\n  - 2\n  - "true"\n'),
    ("s:\n  # one\n  - 1\n  - 2\n", [("_delete_path", ["s", 0])], "s:\n  - 2\n"),
    # deletion takes the comments directly above, not those past a blank line
    ("a: 1\n# about b\nb: 2\nc: 3\n", [("_delete_path", ["b"])], "a: 1\nc: 3\n"),
    ("a: 1\n# kept\n\nb: 2\nc: 3\n", [("_delete_path", ["b"])], "a: 1\n# kept\n\nc: 3\n"),
    ("m:\n  x: 1\n  y:\n    - 1\n    - 2\n  z: 3\n", [("_delete_path", ["m", "y"])],
     "m:\n  x: 1\n  z: 3\n"),
    # compact item mapping: its later pairs are spliced
    ("s:\n  - a: 1\n    b: 2\n", [("_set_path", ["s", 0, "b"], 7)], "s:\n  - a: 1\n    b: 7\n"),
    ("s:\n  - a: 1\n    b: 2\n", [("_delete_path", ["s", 0, "b"])], "s:\n  - a: 1\n"),
    ("s:\n  - a: 1\n    b: 2\n", [("_set_path", ["s", 0, "c"], 3)],
     "s:\n  - a: 1\n    b: 2\n    c: 3\n"),
    # rename, move, sort, create
    ("a: 1  # c\nb: 2\n", [("_rename_path", ["a"], "z")], "z: 1  # c\nb: 2\n"),
    ("a: 1\nb: 2\n", [("_move_path", ["a"], ["c"])], "b: 2\nc: 1\n"),
    ("m:\n  b: 1\n  a: 2\nz: 0\n", [("_sort_keys_path", ["m"])], "m:\n  a: 2\n  b: 1\nz: 0\n"),
    ("a: 1\nb:\n  c: 2\n", [("_set_path", ["b", "x", "y"], 1, True)],
     "a: 1\nb:\n  c: 2\n  x:\n    y: 1\n"),
    # several edits of one splice period, inserted at the same offset in call order
    ("a: 1\nb: 2\n", [("_set_path", ["c"], 3), ("_set_path", ["d"], 4)],
     "a: 1\nb: 2\nc: 3\nd: 4\n"),
    ("a: 1\nb: 2\nc: 3\n", [("_set_path", ["a"], 0), ("_delete_path", ["c"]),
                           ("_set_path", ["b"], 9)], "a: 0\nb: 9\n"),
    # a deletion covering an earlier replacement of a nested pair drops it
    ("m:\n  x: 1\n  y: 2\n# keep\nn: 0\n",
     [("_set_comment_path", ["m", "x"], "c"), ("_delete_path", ["m"])], "# keep\nn: 0\n"),
    # a replacement covering an earlier one of a nested pair
    ("m:\n  x: 1\n  y: 2\n# keep\nn: 0\n",
     [("_set_comment_path", ["m", "y"], "c", False), ("_sort_keys_path", ["m"])],
     "m:\n  x: 1\n  y: 2  # c\n# keep\nn: 0\n"),
    # any indentation, sequences at their key's column
    ("a:\n    b: 1\n    c: 2\nd: 3  # x\n", [("_set_path", ["d"], 5)],
     "a:\n    b: 1\n    c: 2\nd: 5  # x\n"),
    ("a:\n- 1\n- 2\nd: 3  # x\n", [("_set_path", ["d"], 5)], "a:\n- 1\n- 2\nd: 5  # x\n"),
    # line ends and a byte order mark stay; new lines end as the others do
    ("a: 1\r\nb: 2\r\n", [("_set_path", ["a"], 5)], "a: 5\r\nb: 2\r\n"),
    ("a: 1\r\nb: 2\r\n", [("_set_path", ["c"], {"d": 1})], "a: 1\r\nb: 2\r\nc:\r\n  d: 1\r\n"),
    ("\ufeffa: 1\nb: 2\n", [("_set_path", ["a"], 5)], "\ufeffa: 5\nb: 2\n"),
    ("\ufeff- 1\n- 2\n", [("_insert_path", [], 0, 0)], "\ufeff- 0\n- 1\n- 2\n"),
    ("\ufeffa: 1\n", [("_delete_path", ["a"]), ("_set_path", ["b"], 2)], "\ufeffb: 2\n"),
    # the first pair of a compact item mapping, on the "-" line
    ("s:\n  - a: 1\n    b:   2\n", [("_delete_path", ["s", 0, "a"])], "s:\n  - b:   2\n"),
    ("s:\n  - a: 1\n    b:   2\n", [("_set_path", ["s", 0, "a"], 5)], "s:\n  - a: 5\n    b:   2\n"),
    ("s:\n  - a: 1\n    b:   2\n", [("_set_path", ["s", 0, "a"], {"x": 1})],
     "s:\n  - a:\n      x: 1\n    b:   2\n"),
    # a second edit of a value replaced earlier in the same period
    ("a: 1\nd:   0\n", [("_set_path", ["a"], 2), ("_set_path", ["a"], 3)], "a: 3\nd:   0\n"),
    # inside a flow collection
    ("f: [1, 2]\nd:   0\n", [("_set_path", ["f", 0], 5)], "f: [5, 2]\nd:   0\n"),
    # the last entry of a flow collection goes with its trailing comma
    ("{\n  a: 1,\n}\n", [("_delete_path", ["a"])], "{\n  }\n"),
    ("[\n  a,\n]\n", [("_delete_path", [0])], "[\n  ]\n"),
    # a rename rewrites the key's own bytes
    ("- a:   1   # c\n  b: {x: 2}\n", [("_rename_path", [0, "a"], "z"),
                                      ("_rename_path", [0, "b", "x"], "y y")],
     "- z:   1   # c\n  b: {y y: 2}\n"),
    # a standard type tag goes when the new value is not of its type
    ("a: !!int 3\nb: !!int 4\n", [("_set_path", ["a"], "x"), ("_set_path", ["b"], 5)],
     "a: x\nb: !!int 5\n"),
    # an empty value is filled after its ":", its comment kept
    ("a:   # empty\nb:\n", [("_set_path", ["a"], 5), ("_set_path", ["b"], "x")],
     "a: 5   # empty\nb: x\n"),
    # the last line of a text without a final line break stays without one
    ("a: |\n  x", [("_set_path", ["a"], "y")], "a: |-\n  y"),
    ("a: |\n  x", [("_set_path", ["a"], "y\n")], 'a: "y\\n"'),
    # a pair with an empty value that ended the text, deleted after pairs
    # were added below it: only its own line goes
    ("a:", [("_set_path", ["b"], 1), ("source",), ("_delete_path", ["a"])], "b: 1\n"),
    ("::", [("_set_path", ["b"], 1), ("source",), ("_delete_path", [":"])], "b: 1\n"),
    # a null written on the line below its key, with a comment above it, is
    # replaced there, not after the key's ":"
    ("a: x\nb: 1\n", [("_set_path", ["a"], None), ("_set_comment_path", ["a"], "c"), ("source",),
                      ("_set_path", ["a"], None)], "a:\n  # c\n  null\nb: 1\n"),
    # a last line of spaces beyond a block scalar's indentation is its text,
    # replaced with it
    ("foo: |\n  x\n   ", [("_set_path", ["foo"], "'q")], "foo: |-\n  'q"),
    ("s:\n- |\n  x\n   \n- 2\n", [("_set_path", ["s", 0], "y")], "s:\n- |-\n  y\n- 2\n"),
    # items below their "-": an appended item goes at the "-" column
    ("s:\n-\n  a: 1\n", [("_append_path", ["s"], {"b": 2})], "s:\n-\n  a: 1\n- b: 2\n"),
    # big integers keep their digits
    ("a: 1\n", [("_set_path", ["a"], 2**80)], f"a: {2**80}\n"),
    ("a: 1\n", [("_set_many_path", [(["a"], 2), (["b"], 3)])], "a: 2\nb: 3\n"),
    # a pair rewritten whole, then after the flush an item put at the end of a
    # sequence inside it: the item goes there, not after the pair's last line
    (NESTED, [("_set_scalar_style_path", ["top"], "plain"), ("source",),
              ("_insert_path", ["top", "deep"], 2, "1e3")],
     'top:\n  deep:\n    - 1  # one\n    - 2\n    - "1e3"\n  other: >-\n    folded text\n'),
    (NESTED, [("_sort_keys_path", ["top"]), ("source",), ("_append_path", ["top", "deep"], 3)],
     "top:\n  deep:\n    - 1  # one\n    - 2\n    - 3\n  other: >-\n    folded text\n"),
    (NESTED, [("_set_comment_path", ["top"], "c"), ("source",),
              ("_append_path", ["top", "deep"], 3)],
     "top:\n  # c\n  deep:\n    - 1  # one\n    - 2\n    - 3\n  other: >-\n    folded text\n"),
    # a flow root written anew in its bytes, then an item appended to it: the
    # item goes inside the brackets, not after them
    ("[1, c]\n", [("_append_path", [], [2]), ("source",), ("_remove_tag_path", []), ("source",),
                  ("_append_path", [], "z")], "[1, c, [2], z]\n"),
    ("{a: [1]}\n", [("_set_tag_path", [], "!t"), ("source",), ("_append_path", ["a"], 2)],
     "!t {a: [1, 2]}\n"),
    # lines broken by a lone CR become LF lines once edited: an edit found the
    # end of its line by the LF and took the rest of the text with it
    (b"-\r-\r- !!int 1\r-", [("_set_path", [0], "# c")], '- "# c"\n-\n- !!int 1\n-'),
    (b"-\r- |1+", [("_set_path", [0], None)], "- null\n- |1+"),
    (b"a: 1 # c\rb: |\r  x\rc: 3\r", [("_set_path", ["c"], 4)],
     "a: 1 # c\nb: |\n  x\nc: 4\n"),
    # an entry written «? key» in a flow mapping goes with its "?"
    ("{\n  ? f\n}", [("_delete_path", ["f"])], "{\n  }"),
    ("{ ? f : 1, b: 2 }\n", [("_delete_path", ["f"])], "{ b: 2 }\n"),
    ("{ b: 2, ? f : 1, c: 3 }\n", [("_delete_path", ["f"])], "{ b: 2, c: 3 }\n"),
    # a pair with an empty key written «: v» does not join a «? key» left
    # without a value above it: its key becomes an explicit "?"
    ("? &a a\nx: &b b\n: *a\n", [("_delete_path", ["x"])], "? &a a\n?\n: *a\n"),
    # a pair added after a last key left without a value goes inside its
    # mapping, not after the entry of the mapping around it
    (" a:\n  x: 1\n  ? y\n b: 2\n", [("_set_path", ["a", "z"], 3)],
     " a:\n  x: 1\n  ? y\n  z: 3\n b: 2\n"),
    # (a last line of spaces that is a block scalar's content stays in it)
    ("2:\n  >\n \n  >\n   ", [("_set_path", ["5"], {"a": 1})],
     "2: >\n\n  >\n   \n5:\n  a: 1\n"),
    # ...also when the empty key repeats an earlier one, whose place in the
    # mapping it keeps, and past comment lines
    (": y\n? [a]\n# c\np: 1\n  # d\n: false\n", [("_delete_path", ["p"])],
     ": y\n? [a]\n# c\n?\n  # d\n: false\n"),
    ("- ? a\n  x: b\n  : c\n", [("_delete_path", [0, "x"])], "- ? a\n  ?\n  : c\n"),
    ("? a\n:\nx: b\n: c\n", [("_delete_path", ["x"])], "? a\n:\n: c\n"),
    # a plain «---» or «...» item does not move to the start of a line, where
    # it would read as a document marker
    ("[\n\"double\n quoted\", ---\n'single',\nx]\n", [("_delete_path", [0])],
     "[\n ---\n'single',\nx]\n"),
    ("[\na, ...\n]\n", [("_delete_path", [0])], "[\n ...\n]\n"),
    ("{\nk: v, ---: 1}\n", [("_delete_path", ["k"])], "{\n---: 1}\n"),
]


@pytest.mark.parametrize("source, edits, expected", SPLICED)
def test_spliced_edits_change_only_their_lines(source, edits, expected):
    doc = edited(source, *edits)
    assert doc.source() == expected
    assert korvel.safe_load(expected) == doc.to_dict()


# Edits that cannot be spliced: the flush renders the tree instead.
RE_EMITTED = [
    # an edit cutting into an earlier replacement
    ("m:\n  x: 1\n  y: 2\nd: 0  # x\n", [("_set_comment_path", ["m"], "c"),
                                        ("_set_path", ["m", "y"], 3)]),
    # emptying a block collection
    ("s:\n  - 1\nd: 0  # x\n", [("_delete_path", ["s", 0])]),
    ("m:\n  x: 1\nd: 0  # x\n", [("_delete_path", ["m", "x"])]),
    # emptying a single-pair mapping written without braces in a flow sequence
    ("[a: b, c]\n", [("_delete_path", [0, "a"])]),
    ("k : [\n  f : value,\n ]\n", [("_delete_path", ["k", 0, "f"])]),
    ("- [ a: 1, b ]\n", [("_delete_path", [0, 0, "a"])]),
    ("[\n? foo\n bar : baz2,\n    2001-08-14 ]\n", [("_delete_path", [0, "foo bar"])]),
    # ...or a pair added to it, which would stand as an item of the sequence
    ("[a: b]\n", [("_set_path", [0, "c"], 1)]),
    ("k : [\n  f : value,\n ]\n", [("_set_path", ["k", 0, "new"], [1, "two"])]),
    # a plain key in place of a quoted one right before its ":" (JSON-like)
    ('{ "key":value }\n', [("_rename_path", ["key"], "k")]),
    ('- { "key":value }\n- { "key"::value }\n', [("_rename_path", [0, "key"], "k")]),
    # a null root written in place with a new comment after it has no bytes
    # of its own the first key could replace
    ("x y\n", [("_set_path", [], None), ("_set_comment_path", [], "5", False),
                ("_set_path", ["5"], {"5": 5})]),
    # a plain key in place of a quoted one whose ":" is directly followed by
    # its value: also when blanks or a line break stand between them
    ('{ "foo"\n  :bar }\n', [("_rename_path", ["foo"], "k")]),
    ('k : [\n  "q" :\\ value,\n ]\n', [("_rename_path", ["k", 0, "q"], "renamed")]),
]


# Earlier insertions that share an offset with a later edit's range or
# insertion point: the later edit must not reorder, orphan or drop them.
SHARED_OFFSETS = [
    ("a: 1\nb:\n  a: 1\n  c:\n    a: 1\n", [("_move_path", ["b"], ["b", "c", "moved"])]),
    ("s:\n  - - 1\n    - 2\nt: 0\n", [("_append_path", ["s", 0], 3), ("_append_path", ["s"], 9)]),
    ("a: 0\ns:\n  - 1\n", [("_append_path", ["s"], 9), ("_set_path", ["t"], 1)]),
    ("s:\n  # c\n  - 1\n  - 2\n", [("_insert_path", ["s"], 0, 9), ("_delete_path", ["s", 1])]),
    ("m:\n  x:\n    y: 1\nn: 0\n", [("_set_path", ["m", "x", "z"], 2), ("_set_path", ["m"], 5)]),
    ("m:\n  x:\n    y: 1\nn: 0\n", [("_set_path", ["m", "x", "z"], 2),
                                      ("_set_comment_path", ["m"], "c")]),
    ("a: 1\nb: 2\n", [("_set_path", ["c"], 3), ("_set_path", ["b"], 5)]),
]


@pytest.mark.parametrize("source, edits", SHARED_OFFSETS)
def test_edits_sharing_an_offset_keep_text_and_tree_in_step(source, edits):
    doc = edited(source, *edits)
    assert korvel.safe_load(doc.source()) == doc.to_dict()


@pytest.mark.parametrize("source, edits", RE_EMITTED)
def test_unspliceable_edits_fall_back_to_rendering_the_tree(source, edits):
    doc = edited(source, *edits)
    text = doc.source()
    assert text == doc.to_yaml()
    assert korvel.safe_load(text) == doc.to_dict()


# Edit sequences with the text read after every edit: each flush moves the
# tree's ranges onto the new text, where the next edit splices.
FLUSHED_EACH_TIME = [
    # a flow mapping made block and back: rewritten whole, it keeps no range
    # that could cover its key
    ("t: {}\n", [("_set_flow_style_path", ["t"], False), ("_set_flow_style_path", ["t"], True),
                 ("_set_flow_style_path", ["t"], True)]),
    ("s:\n  - 1\nt: {p: q}\n", [("_delete_path", ["t", "p"]),
                               ("_set_flow_style_path", ["t"], False),
                               ("_set_flow_style_path", ["t"], True),
                               ("_set_comment_path", ["t"], "5", False)]),
    # a block scalar written again keeps all its lines, white-space lines at
    # its end included, in the range the next edit replaces
    (": >\n >\n  \n", [("_remove_anchor_path", [""]), ("_set_anchor_path", [""], "b1")]),
    ("k:\n  a: |\n    x\n     \n  b: 2\n", [("_remove_anchor_path", ["k", "a"]),
                                            ("_set_anchor_path", ["k", "a"], "b1")]),
]


@pytest.mark.parametrize("source, edits", FLUSHED_EACH_TIME)
def test_each_flushed_text_reads_as_the_tree(source, edits):
    doc = korvel.parse(source)
    for name, *args in edits:
        getattr(doc, name)(*args)
        assert korvel.safe_load(doc.source()) == doc.to_dict(), (name, doc.source())


def test_splicing_goes_on_after_a_flush():
    doc = korvel.parse("a: 1\n# keep\nb: 2\n")
    doc["a"] = 5
    assert doc.source() == "a: 5\n# keep\nb: 2\n"
    doc["b"] = 6
    assert doc.source() == "a: 5\n# keep\nb: 6\n"
    doc["a"] = 7
    doc["c"] = {"d": [1]}
    assert doc.source() == "a: 7\n# keep\nb: 6\nc:\n  d:\n    - 1\n"
    doc["e"] = 8
    assert doc.source() == "a: 7\n# keep\nb: 6\nc:\n  d:\n    - 1\ne: 8\n"
    assert korvel.safe_load(doc.source()) == doc.to_dict()


def test_a_re_emitting_flush_re_emits_until_the_next_parse():
    doc = korvel.parse("m:\n  x: 1\n# keep\nd:   0\n")
    doc._delete_path(["m", "x"])  # empties a block mapping: re-emitted
    assert doc.source() == doc.to_yaml()
    doc["d"] = 1
    assert doc.source() == doc.to_yaml()
    doc.reparse()
    doc["m"] = 2  # in place of the "{}" the re-emit wrote
    assert doc.source() == "m:\n  2\n# keep\nd: 1\n"


def test_null_document_takes_keys():
    doc = korvel.parse("")
    doc._set_path(["key"], "value")
    assert doc.to_dict() == {"key": "value"}
    assert doc.source().endswith("key: value\n")


# (source, method, args, message)
FAILURES = [
    ("a: 1\n", "_set_path", (["a", "b"], 1), "edit failed: create-needs-mapping"),
    ("a: 1\n", "_set_path", (["a", "b", "c"], 1), "edit failed: cannot-descend-into-scalar:b"),
    ("x: 1\n", "_set_path", (["a", "b"], 1), "edit failed: missing-path:a"),
    ("s: [1, 2, 3]\n", "_set_path", (["s", 5], 1), "edit failed: index-out-of-range-edit:5"),
    ("s: [1]\n", "_set_path", (["s", 0, "x"], 1, True), "edit failed: create-needs-mapping"),
    ("s:\n  - 1\n", "_set_path", (["s", 3, "x"], 1, True),
     "edit failed: index-out-of-range-edit:3"),
    ("m: {a: 1}\n", "_set_path", (["m", 0], 1), "edit failed: create-needs-mapping"),
    ("s: [1, 2, 3]\n", "_insert_path", (["s"], 4, 0), "edit failed: index-out-of-range-edit"),
    ("m: {}\n", "_insert_path", (["m"], 0, 0), "edit failed: not-a-sequence"),
    ("a: &x [1]\nb: *x\n", "_append_path", (["b"], 0), "edit failed: cannot-edit-alias"),
    ("a: 1\n", "_delete_path", ([],), "edit failed: edit-error"),
    ("a: 1\n", "_delete_path", (["missing"],), "edit failed: missing-path"),
    ("a: 1\nb: 2\n", "_rename_path", (["a"], "b"), "edit failed: rename-key-exists"),
    ("a: 1\n", "_rename_path", ([], "x"), "edit failed: cannot-rename-root"),
    ("a: &x {k: 1}\nb: *x\n", "_sort_keys_path", (["b"],), "edit failed: cannot-edit-alias"),
    ("a: 1\n", "_move_path", (["z"], ["b"]), "edit failed: missing-path:z"),
    ("a: 1\n", "_set_path", ([1.5], 1), "ValueError: segment must be str or int"),
]


@pytest.mark.parametrize("source, method, args, message", FAILURES)
def test_failed_edits_change_nothing(source, method, args, message):
    doc = korvel.parse(source)
    with pytest.raises(korvel.YamlEditError) as info:
        getattr(doc, method)(*args)
    assert str(info.value) == message
    assert doc._revision() == 0
    assert doc.source() == source


@pytest.mark.parametrize("method, args", [
    ("_set_many_path", ([(["a"], 5), (["b", "c"], 1)],)),
    ("_move_path", (["m", "x"], ["m"])),
])
def test_half_failed_calls_are_undone(method, args):
    source = "a: 1\nb: 2\nm:\n  x: 3\n"
    doc = korvel.parse(source)
    with pytest.raises(korvel.YamlEditError):
        getattr(doc, method)(*args)
    assert doc.to_dict() == korvel.safe_load(source)
    assert doc.source() == source
    assert doc._revision() == 0


def test_one_revision_per_call():
    doc = korvel.parse("a: 1\n")
    doc._set_many_path([(["a"], 1), (["b"], 2)])
    doc._move_path(["b"], ["c"])
    assert doc._revision() == 2


# (value, expected data, expected text of the line "v: ...")
VALUES = [
    (None, None, "v: null"),
    (True, True, "v: true"),
    (-12, -12, "v: -12"),
    (2**64, 2**64, f"v: {2**64}"),
    (-(2**70), -(2**70), f"v: {-(2**70)}"),
    (1.5, 1.5, "v: 1.5"),
    (2.0, 2.0, "v: 2.0"),
    (float("inf"), float("inf"), "v: .inf"),
    ("123", "123", 'v: "123"'),
    (" pad", " pad", 'v: " pad"'),
    ("null", "null", 'v: "null"'),
    ("plain text", "plain text", "v: plain text"),
    ({"k": [1, "x"]}, {"k": [1, "x"]}, None),
    ([], [], None),
]


@pytest.mark.parametrize("value, data, line", VALUES)
def test_python_values_become_nodes(value, data, line):
    doc = korvel.parse("v: 0\nw: 1\n")
    doc["v"] = value
    assert doc.to_dict()["v"] == data
    assert korvel.safe_load(doc.source())["v"] == data
    if line is not None:
        assert doc.source().split("\n")[0] == line


@pytest.mark.parametrize("value", [(1, 2), object(), {1: object()}])
def test_unsupported_values_are_refused_before_anything_changes(value):
    doc = korvel.parse("v: 0\n")
    with pytest.raises(korvel.YamlTypeError):
        doc["v"] = value
    assert doc._revision() == 0


def test_mapping_protocol_edits():
    doc = korvel.parse("a: 1\nb: 2\n")
    doc["a"] = {"x": 1}
    del doc["b"]
    assert doc.to_dict() == {"a": {"x": 1}}
    with pytest.raises(TypeError):
        doc[1] = 2
    with pytest.raises(korvel.YamlEditError, match="^edit failed: missing-path$"):
        del doc["missing"]


@pytest.mark.parametrize("source, key, flow", [
    ("a: [1, 2]\n", "a", True),
    ("a: {x: 1}\n", "a", True),
])
def test_replacing_a_flow_collection_keeps_flow_form(source, key, flow):
    doc = korvel.parse(source)
    doc[key] = [3, 4] if source.startswith("a: [") else {"y": 2}
    assert doc._get_flow_style([key]) is flow
    assert korvel.safe_load(doc.source()) == doc.to_dict()


def test_sort_keys_orders_bytes_and_is_stable():
    doc = korvel.parse("b: 1\na: 2\nB: 3\nab: 4\n")
    doc._sort_keys_path([])
    assert list(doc.to_dict()) == ["B", "a", "ab", "b"]
    assert korvel.safe_load(doc.source()) == doc.to_dict()


def test_documents_of_a_stream_splice_into_the_whole_stream():
    source = "a: 1\n# one\n---\nb: 2\n# two\n"
    first, second = korvel.parse_all_docs(source)
    second["b"] = 3
    assert second.source() == "a: 1\n# one\n---\nb: 3\n# two\n"
    first._sort_keys_path([])  # a root rewrite re-emits the document in its place
    assert korvel.safe_loads(first.source()) == [{"a": 1}, {"b": 2}]
    assert first.source() == source


@pytest.mark.threads
def test_concurrent_edit_is_refused_while_busy():
    import threading
    doc = korvel.parse("k: 1\n" * 1 + "".join(f"k{i}: {i}\n" for i in range(20000)))
    errors = []

    def hammer():
        for i in range(200):
            try:
                doc._set_path(["k"], i)
            except RuntimeError as e:
                errors.append(str(e))

    threads = [threading.Thread(target=hammer) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert set(errors) <= {"Already borrowed"}
    assert korvel.safe_load(doc.source()) == doc.to_dict()


@pytest.mark.parametrize("source, edit, expected", [
    # a comment line after a block scalar stands on its own line: it belongs
    # to the key below it and stays there, written once
    ("a: |\n  text\n# about\nb: 2\n", ("_set_path", ["a"], "new"), "a: |-\n  new\n# about\nb: 2\n"),
    ("a: |\n  text\n# about\nb: 2\n", ("_delete_path", ["a"]), "# about\nb: 2\n"),
])
def test_comment_after_block_scalar_stays_with_the_next_key(source, edit, expected):
    doc = edited(source, edit)
    assert doc.source() == expected
    assert korvel.safe_load(expected) == doc.to_dict()


def test_deletion_never_feeds_blank_lines_to_a_kept_block_scalar():
    doc = edited("c: |+\n  kept\n\nname: 1\n\nport: 1\n", ("_delete_path", ["name"]))
    assert korvel.safe_load(doc.source()) == doc.to_dict() == {"c": "kept\n\n", "port": 1}


def test_replacement_never_feeds_blank_lines_to_a_kept_block_scalar():
    doc = edited("a:\n  b: |+\n    kept\n\nc: 1\n\n", ("_move_path", ["a"], ["c"]))
    assert korvel.safe_load(doc.source()) == doc.to_dict() == {"c": {"b": "kept\n\n"}}


def test_numpy_values_become_nodes():
    np = pytest.importorskip("numpy")
    doc = korvel.parse("v: 0\nw: 1\n")
    doc["v"] = np.array([[1, 2], [3, 4]], dtype=np.int32)
    doc["w"] = np.float64(2.5)
    assert doc.to_dict() == {"v": [[1, 2], [3, 4]], "w": 2.5}
    assert korvel.safe_load(doc.source()) == doc.to_dict()


def test_an_insert_into_rewritten_lines_is_not_placed_by_their_old_text():
    # The sort rewrites the item's lines at two-space steps; the new key must
    # follow the rewritten lines, not the seven spaces the source had.
    doc = korvel.parse("name:\n  - a:\n      a: 1\n    b:\n       a: 1\n  - 1\nport: 1\n")
    doc._sort_keys_path(["name", 0])
    doc._set_path(["name", 0, "b", "new"], 1, create_missing=True)
    assert korvel.safe_load(doc.source()) == doc.to_dict()
    assert doc.to_dict()["name"][0]["b"] == {"a": 1, "new": 1}


def test_a_pair_rewritten_in_its_lines_is_edited_again_after_a_flush():
    text = "# c0\na: |\n  x\n# c1\nb: 1\nname: |\n  y\n"
    for newline in ("\n", "\r\n"):
        doc = korvel.parse(text.replace("\n", newline))
        doc._delete_path(["a"])
        doc.source()
        doc._set_anchor_path(["name"], "n")  # rewrites the pair's lines
        doc.source()
        doc._delete_path(["name"])
        assert doc.source() == "# c1\nb: 1\n".replace("\n", newline)


@pytest.mark.parametrize("source", ["a: 1\nb: |\n  text", "a: 1\nb: >+\n  text",
                                    "s:\n  - |\n    text"])
def test_new_lines_after_a_block_scalar_that_ends_the_text_keep_its_value(source):
    # Its value has no final line break; the one new lines need is not its.
    doc = korvel.parse(source)
    if source.startswith("s"):
        doc._append_path(["s"], "v")
    else:
        doc["c"] = "v"
    data = korvel.safe_load(doc.source())
    assert data == doc.to_dict()
    assert (data["s"][0] if "s" in data else data["b"]) == "text"
