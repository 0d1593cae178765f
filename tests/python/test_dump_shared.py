"""A list or dict held in several places is written once, under an anchor,
and as an alias at every later place: by safe_dump and by the edits that
write Python values into a document. to_json, which must write it out in
full each time, refuses past a bound instead of filling memory."""
import json

import pytest
from hypothesis import given, settings, strategies as st

import korvel


def _shared_cases():
    pair = [1, 2]
    point = {"x": 1, "y": "t"}
    empty = {}
    nested = {"k": pair}
    return [
        # A dict value, then an alias as a later value and as a list item.
        ({"a": pair, "b": pair, "c": [pair]},
         "a: &id1\n  - 1\n  - 2\nb: *id1\nc:\n  - *id1\n"),
        # A dict of scalars in a list keeps its own line for the anchor: on the
        # dash line the anchor would belong to the first key.
        ([point, point], "- &id1\n  x: 1\n  y: t\n- *id1\n"),
        ({"p": [point], "q": point}, "p:\n  - &id1\n    x: 1\n    y: t\nq: *id1\n"),
        # Empty containers and nested sharing; names in order of first use.
        ({"e": empty, "n": nested, "m": nested, "f": [empty, pair]},
         "e: &id1\n  {}\nn: &id2\n  k: &id3\n    - 1\n    - 2\nm: *id2\nf:\n  - *id1\n  - *id3\n"),
    ]


@pytest.mark.parametrize("data, text", _shared_cases())
def test_shared_containers_become_anchor_and_aliases(data, text):
    assert korvel.safe_dump(data) == text
    assert korvel.safe_load(text) == data


def test_equal_but_distinct_containers_are_written_twice():
    assert korvel.safe_dump({"a": [1], "b": [1]}) == "a:\n  - 1\nb:\n  - 1\n"


BOMB = "a: &a [x, x, x, x, x, x, x, x, x]\n" + "".join(
    f"{name}: &{name} [{', '.join([f'*{prev}'] * 9)}]\n"
    for prev, name in zip("abcdefgh", "bcdefghi"))


def test_a_loaded_alias_bomb_dumps_at_its_own_size():
    data = korvel.safe_load(BOMB)
    text = korvel.safe_dump(data)
    assert len(text) < 4 * len(BOMB) + 1000
    back = korvel.safe_load(text)
    assert back["i"][8] is back["h"] and back["b"][0] is back["a"]
    assert back["a"] == ["x"] * 9


def test_a_bomb_of_lists_built_in_python_dumps_at_its_own_size():
    level = [0] * 9
    for _ in range(40):  # 9**40 leaves written out in full
        level = [level] * 9
    text = korvel.safe_dump(level)
    assert text.count("&id") == 40 and len(text) < 50_000
    back = korvel.safe_load(text)
    assert back[0] is back[8] and back[0][0][0] is back[8][3][5]


@pytest.mark.parametrize("build", [
    lambda: (lambda l: (l.append(l), l)[1])([]),
    lambda: (lambda d: (d.__setitem__("me", [d]), d)[1])({}),
    lambda: (lambda d: (d.__setitem__("inner", {"back": [d]}), [d])[1])({}),
])
def test_a_container_inside_itself_is_refused(build):
    with pytest.raises(korvel.YamlMaxDepthError, match="1000"):
        korvel.safe_dump(build())


# Random data whose containers are drawn from a pool, so that some appear in
# several places: what loads back has the same shape of identities.
@st.composite
def shared_data(draw):
    scalars = st.one_of(st.none(), st.integers(-5, 5), st.text("ab:- ", max_size=3))
    pool = []
    for _ in range(draw(st.integers(1, 6))):
        children = draw(st.lists(st.one_of(scalars, st.sampled_from(pool) if pool else scalars),
                                 max_size=4))
        if draw(st.booleans()):
            pool.append(children)
        else:
            pool.append({f"k{i}": child for i, child in enumerate(children)})
    return pool[-1] if draw(st.booleans()) else {"all": pool}


def identity_shape(value, seen=None, path=()):
    """Each container's first path, for every path that reaches it."""
    seen = {} if seen is None else seen
    out = []
    if isinstance(value, (list, dict)):
        out.append((path, seen.setdefault(id(value), path)))
        items = value.items() if isinstance(value, dict) else enumerate(value)
        for key, child in items:
            out.extend(identity_shape(child, seen, path + (key,)))
    return out


@settings(max_examples=200, deadline=None)
@given(shared_data())
def test_sharing_round_trips(value):
    text = korvel.safe_dump(value)
    back = korvel.safe_load(text)
    assert back == value, text
    assert identity_shape(back) == identity_shape(value), text


def test_an_edit_names_its_anchors_past_the_documents_own():
    doc = korvel.parse("base: &id1 {a: 1}\nother: &id3 [x]\nuse: *id1\n")
    pair = [1, 2]
    doc["new"] = {"p": pair, "q": pair}
    doc["last"] = "*id1 stays the base"
    text = doc.to_yaml()
    assert "&id2" in text and "*id2" in text
    again = korvel.safe_load(text)
    assert again["use"] == {"a": 1}
    assert again["new"]["p"] is again["new"]["q"] and again["new"]["p"] == [1, 2]
    assert korvel.parse(text).to_dict() == doc.to_dict() == again


def test_one_set_many_names_every_value_apart():
    doc = korvel.parse("a: 1\nb: 2\n")
    first, second = [1], [2]
    doc._set_many_path([(["a"], [first, first]), (["b"], [second, second])])
    back = korvel.safe_load(doc.to_yaml())
    assert back["a"][0] is back["a"][1] and back["a"][0] == [1]
    assert back["b"][0] is back["b"][1] and back["b"][0] == [2]


def test_to_json_refuses_a_bomb_and_writes_ordinary_aliases():
    with pytest.raises(korvel.YamlSerializeError, match="100 times"):
        korvel.parse(BOMB).to_json()
    doc = korvel.parse("a: &a [1, 2]\nb: [*a, *a]\n")
    assert doc.to_json() == json.dumps(doc.to_dict(), indent=2)
    # Near the bound but under it: a megabyte of JSON from a small text.
    wide = ("a: &a [" + ", ".join(["abcdefghij"] * 1000) + "]\n"
            "b: [" + ", ".join(["*a"] * 100) + "]\n")
    assert len(korvel.parse(wide).to_json(indent=0)) > 1_000_000
