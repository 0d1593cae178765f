"""Metadata getters and setters of YamlDocument."""

import pytest

import korvel

# (source, getter, path, expected)
GETTERS = [
    ("a: 'x'\n", "_get_scalar_style", ["a"], "single_quoted"),
    ("a: |-\n  x\n", "_get_scalar_style", ["a"], "literal"),
    ("a: [1]\n", "_get_scalar_style", ["a"], None),
    ("a: [1]\n", "_get_flow_style", ["a"], True),
    ("a:\n  - 1\n", "_get_flow_style", ["a"], False),
    ("a: x\n", "_get_flow_style", ["a"], None),
    ("a: x\n", "_get_chomping", ["a"], "clip"),
    ("a: |+\n  x\n", "_get_chomping", ["a"], "keep"),
    ("a: {}\n", "_get_chomping", ["a"], None),
    ("a: !!str 1\n", "_get_tag", ["a"], "!!str"),
    ("a: 1\n", "_get_tag", ["a"], None),
    ("a: &anc 1\nb: *anc\n", "_get_anchor", ["a"], "anc"),
    ("a: &anc 1\nb: *anc\n", "_get_comment", ["b"], None),
    ("a: 1  # hi\n", "_get_comment", ["a"], "hi"),
    ("", "_get_comment", [], None),
]


@pytest.mark.parametrize("source, getter, path, expected", GETTERS)
def test_getters(source, getter, path, expected):
    assert getattr(korvel.parse(source), getter)(path) == expected


@pytest.mark.parametrize("getter", ["_get_comment", "_get_anchor", "_get_tag",
                                    "_get_scalar_style", "_get_flow_style", "_get_chomping"])
def test_getter_failures_are_the_bare_code(getter):
    doc = korvel.parse("a: 1\n")
    with pytest.raises(korvel.YamlEditError, match="^missing-path:missing$"):
        getattr(doc, getter)(["missing"])


# (value of a, setter, args, getter, expected)
ROUND_TRIPS = [
    ("text", "_set_comment_path", ("note",), "_get_comment", "note"),
    ("text", "_set_tag_path", ("!!str",), "_get_tag", "!!str"),
    ("text", "_set_tag_path", ("foo",), "_get_tag", "!foo"),
    ("text", "_set_tag_path", ("!<tag:x,2000:y>",), "_get_tag", "!<tag:x,2000:y>"),
    ("text", "_set_anchor_path", ("here",), "_get_anchor", "here"),
    ("text", "_set_scalar_style_path", ("double_quoted",), "_get_scalar_style", "double_quoted"),
    # a chomping that would change the value is not applied: the text's
    # trailing line breaks call for the one it has
    ("|\n  text\n", "_set_chomping_path", ("strip",), "_get_chomping", "clip"),
    ("|-\n  text\n", "_set_chomping_path", ("keep",), "_get_chomping", "strip"),
]


@pytest.mark.parametrize("value, setter, args, getter, expected", ROUND_TRIPS)
def test_setters_show_in_tree_and_only_in_their_lines(value, setter, args, getter, expected):
    source = f"a: {value.rstrip()}\nc: 0\n# between\nb: 2  # keep\n"
    doc = korvel.parse(source)
    getattr(doc, setter)(["a"], *args)
    assert getattr(doc, getter)(["a"]) == expected
    text = doc.source()
    assert text.endswith("\nc: 0\n# between\nb: 2  # keep\n")
    assert korvel.safe_load(text) == doc.to_dict()
    if getter != "_get_chomping":
        # (a chomping edit that does not apply leaves the text as it was)
        assert text != source
        assert getattr(korvel.parse(text), getter)(["a"]) == expected
    assert doc._revision() == 1


@pytest.mark.parametrize("remover, source, getter", [
    ("_remove_comment_path", "a: 1  # c\nb: 2\n", "_get_comment"),
    ("_remove_tag_path", "a: !!str 1\nb: 2\n", "_get_tag"),
    ("_remove_anchor_path", "a: &x 1\nb: 2\n", "_get_anchor"),
])
def test_removers(remover, source, getter):
    doc = korvel.parse(source)
    getattr(doc, remover)(["a"])
    assert getattr(doc, getter)(["a"]) is None
    assert doc.source().endswith("b: 2\n")
    assert getattr(korvel.parse(doc.source()), getter)(["a"]) is None
    assert korvel.safe_load(doc.source()) == doc.to_dict()


def test_flow_style_setter_rewrites_the_pair():
    doc = korvel.parse("a:\n  - 1\n  - 2\nb: 3  # keep\n")
    doc._set_flow_style_path(["a"], True)
    assert doc.source() == "a: [1, 2]\nb: 3  # keep\n"
    assert doc._get_flow_style(["a"]) is True


def test_style_on_an_item_and_on_the_root():
    doc = korvel.parse("- x\n- y  # keep\n")
    doc._set_scalar_style_path([0], "single_quoted")
    assert doc.source() == "- 'x'\n- y  # keep\n"
    root = korvel.parse("a: 1\n")
    root._set_flow_style_path([], True)
    assert root.source() == "{a: 1}\n"


# (method, args, message)
SETTER_FAILURES = [
    ("_set_scalar_style_path", (["a"], "Plain"),
     "unknown scalar style 'Plain': expected one of plain, single_quoted, double_quoted, "
     "literal, folded"),
    ("_set_chomping_path", (["a"], "STRIP"),
     "unknown chomping 'STRIP': expected one of strip, clip, keep"),
    ("_set_comment_path", (["missing"], "c"), "edit failed: missing-path"),
    ("_remove_anchor_path", (["x"],), "edit failed: cannot-edit-alias"),
    ("_set_tag_path", (["s", 9], "!x"), "edit failed: index-out-of-range-edit"),
    ("_set_anchor_path", (["a", "b"], "n"), "edit failed: missing-path"),
]


@pytest.mark.parametrize("method, args, message", SETTER_FAILURES)
def test_setter_failures_change_nothing(method, args, message):
    source = "a: &y 1\nx: *y\ns: [1]\n"
    doc = korvel.parse(source)
    with pytest.raises(korvel.YamlEditError) as info:
        getattr(doc, method)(*args)
    assert str(info.value) == message
    assert doc._revision() == 0
    assert doc.source() == source


def test_inapplicable_property_still_counts_as_an_edit():
    doc = korvel.parse("a:\n  b: 1\n")
    doc._set_chomping_path(["a"], "strip")
    assert doc._revision() == 1
    assert doc.to_dict() == {"a": {"b": 1}}
    assert korvel.safe_load(doc.source()) == {"a": {"b": 1}}


@pytest.mark.parametrize("method, args, param", [
    ("_set_comment_path", (["a"], 1), "text"),
    ("_set_comment_path", (["a"], "c", 1), "standalone"),
    ("_set_flow_style_path", (["a"], "yes"), "flow"),
    ("_set_anchor_path", (["a"], None), "name"),
])
def test_argument_types(method, args, param):
    doc = korvel.parse("a: 1\n")
    with pytest.raises(TypeError, match=f"'{param}'"):
        getattr(doc, method)(*args)
