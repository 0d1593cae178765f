"""YamlDocument paths: segment conversion, resolution and its error texts,
the mapping protocol on the root, _copy_path and the path walks."""
import pytest

import korvel

NESTED = "a:\n  - b: 1\n"


# ---------------------------------------------------------------------------
# Resolution through _copy_path (a reader: errors are the untranslated codes)


@pytest.mark.parametrize("text, path, expected", [
    (NESTED, [], {"a": [{"b": 1}]}),
    (NESTED, ["a", 0, "b"], 1),
    (NESTED, ["a", -1, "b"], 1),
    (NESTED, ("a", 0), {"b": 1}),
    (NESTED, ["a", True, ], None),  # True is index 1: see the failure table below
    ("'a': 1\n", ["a"], 1),  # quoted key: found by its text
    ("!!str k: v  # c\n", ["k"], "v"),
    ("1: x\n", ["1"], "x"),
    ("- [p, q]\n- r\n", [0, 1], "q"),
])
def test_copy_path_values(text, path, expected):
    doc = korvel.parse(text)
    if expected is None:
        with pytest.raises(korvel.YamlEditError, match="^missing-path:1$"):
            doc._copy_path(path)
        return
    assert doc._copy_path(path) == expected


@pytest.mark.parametrize("text, path, code", [
    (NESTED, ["a", 5], "missing-path:5"),
    (NESTED, ["a", -2], "missing-path:-2"),
    (NESTED, ["a", "x"], "cannot-descend-into-scalar:x"),
    (NESTED, ["a", 0, "b", "c"], "cannot-descend-into-scalar:c"),
    (NESTED, [0], "cannot-descend-into-scalar:0"),
    (NESTED, ["zz"], "missing-path:zz"),
    ("1: x\n", [1], "cannot-descend-into-scalar:1"),
    # a collection key is named by its flow text, as the loaded data shows it
    ("? [1, 2]\n: x\n", ["[1, 3]"], "missing-path:[1, 3]"),
    ("? [1, 2]\n: x\n", ["[1, 2]", 0], "cannot-descend-into-scalar:0"),
    ("m: &m {k: v}\nr: *m\n", ["r", "k"], "cannot-descend-into-scalar:k"),
    ("b: &b {x: 1}\nc:\n  <<: *b\n", ["c", "x"], None),  # merged in for reading
    ("x\n", ["a"], "cannot-descend-into-scalar:a"),
    ("", [0], "cannot-descend-into-scalar:0"),
    ("ü: x\n", ["ü", "é"], "cannot-descend-into-scalar:é"),
])
def test_copy_path_failures_give_the_code_text(text, path, code):
    doc = korvel.parse(text)
    if code is None:
        assert doc._copy_path(path) == 1
        return
    with pytest.raises(korvel.YamlEditError) as info:
        doc._copy_path(path)
    assert str(info.value) == code
    korvel.set_language("ja-JP")
    with pytest.raises(korvel.YamlEditError) as again:
        doc._copy_path(path)
    assert str(again.value) == code  # codes are never translated


def test_merge_keys_are_seen_as_built():
    doc = korvel.parse("b: &b {x: 1}\nc:\n  <<: *b\n", resolve_merges=False)
    with pytest.raises(korvel.YamlEditError, match="^missing-path:x$"):
        doc._copy_path(["c", "x"])
    with pytest.raises(korvel.YamlEditError, match="^cannot-descend-into-scalar:x$"):
        doc._copy_path(["c", "<<", "x"])  # the merge value is an alias: not followed


@pytest.mark.parametrize("bad", [[1.5], [None], [["a"]], ["a", 2 ** 63], [-(2 ** 63) - 1],
                                 [b"a"]])
def test_bad_segments(bad):
    doc = korvel.parse(NESTED)
    with pytest.raises(korvel.YamlEditError) as info:
        doc._copy_path(bad)
    assert str(info.value) == "ValueError: segment must be str or int"


def test_segments_accept_index_objects():
    class Two:
        def __index__(self):
            return 0

    doc = korvel.parse("- [p, q]\n")
    assert doc._copy_path([Two(), False]) == "p"
    with pytest.raises(korvel.YamlEditError, match="^missing-path:-9223372036854775808$"):
        doc._copy_path([-(2 ** 63)])


@pytest.mark.parametrize("bad, message", [
    ("a", "argument 'segments' must be a list, not str"),
    (1, "argument 'segments' must be list, not int"),
    (None, "argument 'segments' must be list, not None"),
    ({"a": 1}, "argument 'segments' must be list, not dict"),
])
def test_segments_must_be_a_sequence(bad, message):
    with pytest.raises(TypeError, match=message):
        korvel.parse(NESTED)._copy_path(bad)


def test_copy_path_uses_core_schema_not_the_documents():
    doc = korvel.parse("a: [1, yes]\n", schema="failsafe")
    assert doc.to_dict() == {"a": ["1", "yes"]}
    assert doc._copy_path(["a"]) == [1, "yes"]


def test_copy_is_independent_of_the_document():
    doc = korvel.parse(NESTED)
    copy = doc._copy_path(["a"])
    copy.append("x")
    assert doc._copy_path(["a"]) == [{"b": 1}]


# ---------------------------------------------------------------------------
# Aliases in values taken out of a document


ALIAS_CASES = [
    # (text, key): the value must equal safe_load(text)[key]
    ("base: &b {x: 1}\nuse: *b\n", "use"),
    ("a: &x 1\nb: *x\nc: &x 2\nd: *x\n", "d"),
    ("a: &x 1\nb: *x\nc: &x 2\nd: *x\n", "b"),
    ("a: &x [1, *x]\n", "a"),
    ("a: &o {p: &i [1]}\nb: [*i, *o]\n", "b"),
    ("a: &k name\nb: {*k : v}\n", "b"),
    ("&k key: [*k]\n", "key"),
    ("a: &s 1\nb: &t [*s]\nc: {q: *t, r: *s}\n", "c"),
]


@pytest.mark.parametrize("text, key", ALIAS_CASES)
def test_values_resolve_aliases_like_safe_load(text, key):
    doc = korvel.parse(text)
    expected = korvel.safe_load(text)[key]
    assert doc[key] == expected
    assert doc.get(key) == expected
    assert doc._copy_path([key]) == expected


@pytest.mark.parametrize("text", [
    "- &a [1]\n- *a\n- {k: *a}\n",
    "a: &k name\n*k : v\n",  # an alias key converts to its anchor's value
])
def test_iteration_resolves_aliases_like_safe_load(text):
    assert list(korvel.parse(text)) == list(korvel.safe_load(text))


def test_alias_inside_enclosing_anchor_is_none():
    # Inside its own anchored collection an alias cannot be expanded yet.
    text = "top: &t\n  inner: [*t]\n"
    doc = korvel.parse(text)
    assert doc._copy_path(["top", "inner"]) == korvel.safe_load(text)["top"]["inner"] == [None]


# ---------------------------------------------------------------------------
# Mapping protocol


def test_keys_are_found_by_their_text():
    doc = korvel.parse("'a': 1\n\"b\": 2\n!!str c: 3\nd: 4  # note\n")
    for key, value in [("a", 1), ("b", 2), ("c", 3), ("d", 4)]:
        assert key in doc
        assert doc[key] == value
        assert doc.get(key) == value
    assert "e" not in doc
    assert doc.get("e", 7) == 7
    assert doc.get("e") is None


def test_large_mapping_lookup():
    text = "".join(f"'k{i}': {i}\n" for i in range(500))
    doc = korvel.parse(text)
    assert doc["k0"] == 0 and doc["k499"] == 499
    assert "k500" not in doc
    assert len(doc) == 500


def test_missing_key_message():
    doc = korvel.parse("a: 1")
    with pytest.raises(KeyError) as info:
        doc["nope"]
    assert info.value.args == ("Key 'nope' not found",)
    korvel.set_language("zh-CN")
    with pytest.raises(KeyError) as info:
        doc["nope"]
    assert info.value.args == ("键 'nope' 未找到",)


@pytest.mark.parametrize("text, key, exc, message", [
    ("a: 1", 1, korvel.YamlTypeError, "Key must be a string"),
    ("- a", -1, korvel.YamlTypeError, "Index must be an integer"),
    ("- a", "0", korvel.YamlTypeError, "Index must be an integer"),
    ("- a", 1.0, korvel.YamlTypeError, "Index must be an integer"),
    ("- a", 2 ** 64, korvel.YamlTypeError, "Index must be an integer"),
    ("- a\n- b", 2, IndexError, "Index 2 out of range (len=2)"),
    ("x", "a", korvel.YamlTypeError, "YamlDocument is not subscriptable"),
    ("", 0, korvel.YamlTypeError, "YamlDocument is not subscriptable"),
])
def test_subscript_failures(text, key, exc, message):
    with pytest.raises(exc) as info:
        korvel.parse(text)[key]
    assert info.value.args == (message,)


def test_sequence_subscript():
    doc = korvel.parse("- a\n- [b]\n")
    assert doc[0] == "a"
    assert doc[True] == ["b"]


@pytest.mark.parametrize("call", [
    lambda d: d.get(1),
    lambda d: 1 in d,
    lambda d: d.get(),
    lambda d: d.get("a", 1, 2),
])
def test_get_and_contains_need_a_str_key(call):
    with pytest.raises(TypeError):
        call(korvel.parse("a: 1"))


@pytest.mark.parametrize("text, length, items", [
    ("a: 1\nb: 2\n", 2, ["a", "b"]),
    ("1: x\ntrue: y\n~: z\n", 3, [1, True, None]),  # keys come out converted
    ("- 1\n- two\n", 2, [1, "two"]),
    ("x", 0, []),
    ("", 0, []),
    ("{}", 0, []),
])
def test_len_and_iteration(text, length, items):
    doc = korvel.parse(text)
    assert len(doc) == length
    assert list(doc) == items


def test_scalar_document_membership():
    doc = korvel.parse("x")
    assert "x" not in doc
    assert doc.get("x", 3) == 3


def test_iterator_is_a_snapshot():
    doc = korvel.parse("a: 1\nb: 2\n")
    it = iter(doc)
    doc.reparse(schema="json")  # the document may change; the iterator does not
    assert list(it) == ["a", "b"]


# ---------------------------------------------------------------------------
# Walking


@pytest.mark.parametrize("text, walk, scalars", [
    ("a: 1\nb:\n  - x\n  - y\n",
     [(), ("a",), ("b",), ("b", 0), ("b", 1)],
     [("a",), ("b", 0), ("b", 1)]),
    ("x\n", [()], [()]),
    ("", [()], [()]),
    ("? [1, 2]\n: {deep: x}\nk: v\n", [(), ("k",)], [("k",)]),
    ("a: &x [1]\nb: *x\n", [(), ("a",), ("a", 0), ("b",)], [("a", 0)]),
    ("1: one\n'q': ~\nn:\n", [(), ("1",), ("q",), ("n",)], [("1",), ("q",), ("n",)]),
    ("a: []\nb: {}\n", [(), ("a",), ("b",)], []),
    ("- - - x\n", [(), (0,), (0, 0), (0, 0, 0)], [(0, 0, 0)]),
])
def test_walks(text, walk, scalars):
    doc = korvel.parse(text)
    assert doc._walk_paths() == walk
    assert doc._scalar_paths() == scalars


def test_every_walked_path_resolves():
    text = "a:\n  - b: 1\n    c: [x, {d: e}]\n'1': |\n  lit\n"
    doc = korvel.parse(text)
    for path in doc._walk_paths():
        doc._copy_path(list(path))
    for path in doc._scalar_paths():
        assert not isinstance(doc._copy_path(list(path)), (list, dict))


def test_deep_walk():
    depth = 5000
    doc = korvel.parse("[" * depth + "x" + "]" * depth, max_depth=depth + 1)
    paths = doc._scalar_paths()
    assert paths == [(0,) * depth]
    assert len(doc._walk_paths()) == depth + 1
