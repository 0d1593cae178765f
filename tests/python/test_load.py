"""safe_load / safe_loads and the YAML class."""
import inspect
import json
import sys
import threading
import time

import pytest

import korvel


@pytest.mark.parametrize("text, expected", [
    ("a: 1\nb: [x, y]", {"a": 1, "b": ["x", "y"]}),
    ("", None),
    ("  \n", None),
    ("# only a comment\n", None),
    ("a:", {"a": None}),
    ("1: a", {"1": "a"}),
    ("!!int '7'", 7),
    ("!!str 123", "123"),
    ("- 0x1F\n- 0o17\n- 1_000\n- .inf\n- -.INF\n- ~\n- true\n- yes",
     [31, 15, "1_000", float("inf"), float("-inf"), None, True, "yes"]),
    ("a: |\n  x\n  y\nb: >-\n  p\n  q\n", {"a": "x\ny\n", "b": "p q"}),
    ("s: \"caf\\u00e9 \\U0001F600\"", {"s": "café 😀"}),
    ("k: ünïcødé", {"k": "ünïcødé"}),
])
def test_safe_load_values(text, expected):
    assert korvel.safe_load(text) == expected


@pytest.mark.parametrize("text, expected", [
    # A last line that ends the text has no line break for the chomping.
    ("a: |\n  x", "x"),
    ("a: |-\n  x", "x"),
    ("a: |+\n  x", "x"),
    ("a: >\n  x\n\n  y", "x\ny"),
    ("a: |\n  x\n", "x\n"),
    ("a: |+\n  x\n\n", "x\n\n"),
    ("a: |-\n  x\n", "x"),
])
def test_block_scalar_at_the_end_of_the_text(text, expected):
    assert korvel.safe_load(text) == {"a": expected}
    assert korvel.parse(text)["a"] == expected
    assert korvel.safe_load(korvel.parse(text).to_yaml()) == {"a": expected}


@pytest.mark.parametrize("directives", [
    "%invalid-characters:in-directive name\n",
    "%FOO\n%YAML 1.2\n%TAG! a:b %c\n",
])
def test_reserved_directives_are_ignored(directives):
    assert korvel.safe_load(directives + "---\na: 1\n") == {"a": 1}


@pytest.mark.parametrize("text, key", [
    ("? [1, 2]\n: v\n", "[1, 2]"),
    ("? ['a', \"b\"]\n: v", "[a, b]"),
    ("? - a\n  - b\n: v", "[a, b]"),
    ("? {x: 1}\n: v", "{x: 1}"),
    ("? {'x': 0x1}\n: v", "{x: 1}"),
    ("? x: [1.50, ~]\n: v", "{x: [1.5, null]}"),
    ("? [\"1\", !!str 2, 'a,b']\n: v", '["1", "2", "a,b"]'),
    ("k: &m {a: b}\n*m : v", "{a: b}"),
])
def test_complex_key_becomes_its_flow_text(text, key):
    for data in (korvel.safe_load(text), korvel.parse(text).to_dict()):
        assert data[key] == "v"


# Keys are one key when they load as one Python key, whatever their comments,
# styles or spelling, and an alias key is the key its anchor names. Allowed,
# the later value wins.
@pytest.mark.parametrize("text, key, allowed", [
    ("? [a, 1]\n: x\n? [a, 1]\n: y", "[a, 1]", {"[a, 1]": "y"}),
    ("? {x: 'y'}\n: 1\n? {x: 'y'}\n: 2", "{x: y}", {"{x: y}": 2}),
    ("? [a] # c\n: 1\n? [a]\n: 2\n", "[a]", {"[a]": 2}),
    ("? [a]\n: 1\n? ['a']\n: 2\n", "[a]", {"[a]": 2}),
    ("? - a\n: 1\n? [a]\n: 2\n", "[a]", {"[a]": 2}),
    ("'[a]': 1\n? [a]\n: 2\n", "[a]", {"[a]": 2}),
    ("? # lala\n - seq1~\n: # lala\n - x\n? # lala\n - seq1~\n:\n", "[seq1~]",
     {"[seq1~]": None}),
    ("? \n  - seq1\n  # lala\n: 1\n? \n  - seq1\n: 2\n", "[seq1]", {"[seq1]": 2}),
    ("k: &b b\n*b : 1\nb: 2\n", "b", {"k": "b", "b": 2}),
    ("&a b: &b b\n*b : *a\n", "b", {"b": "b"}),
    ("k: &b [b]\n? *b\n: 1\n? [b]\n: 2\n", "[b]", {"k": ["b"], "[b]": 2}),
    ("k:\n- ? [x]\n  : 1\n  ? ['x']\n  : 2\n", "[x]", {"k": [{"[x]": 2}]}),
    ("{ &a [a, &b b]: *b, *a : [c, *b, d]}", "[a, b]", {"[a, b]": ["c", "b", "d"]}),
])
def test_duplicate_complex_key_is_named_by_its_flow_text(text, key, allowed):
    with pytest.raises(korvel.YamlDuplicateKeyError) as info:
        korvel.safe_load(text)
    assert str(info.value) == f"duplicate key: {key}"
    assert korvel.safe_load(text, allow_duplicate_keys=True) == allowed


def test_complex_key_spelling_ignores_comments():
    plain = korvel.safe_load("? [1, 2]\n: v\n")
    commented = korvel.safe_load("# above\n? [1, 2]  # after\n: v\n")
    assert plain == commented


def test_nan_scalar():
    value = korvel.safe_load(".nan")
    assert isinstance(value, float) and value != value


@pytest.mark.parametrize("text, schema, expected", [
    ("!!str 123", "core", "123"),
    ("version: !!str 1.10", "core", {"version": "1.10"}),
    ("! 12", "core", "12"),
    ("- !!str\n- !!str ''", "core", ["", ""]),
    ("!!str ~", "json", "~"),
    ("!<tag:yaml.org,2002:str> 5", "core", "5"),
    ("%TAG !t! tag:yaml.org,2002:\n---\n!t!int '3'", "core", 3),
    ("!!int '7'", "core", 7),
    ("!!int \"0x1F\"", "yaml1.1", 31),
    ("!!int 123456789012345678901234567890", "core", 123456789012345678901234567890),
    ("!!float 1", "core", 1.0),
    ("!!float '1e3'", "json", 1000.0),
    ("!!float |\n  -.inf\n", "core", float("-inf")),
    ("!!bool 'true'", "core", True),
    ("!!bool yes", "yaml1.1", True),
    ("!!null ''", "core", None),
    ("k: !!null", "core", {"k": None}),
    ("!!seq [1, '2']", "core", [1, "2"]),
    ("!!map {a: 1}", "core", {"a": 1}),
    # Other tags leave the value as the schema resolves it.
    ("!local 5", "core", 5),
    ("!!binary aGk=", "core", "aGk="),
    # Failsafe knows only strings.
    ("[!!int 7, !!null '', !!bool true]", "failsafe", ["7", "", "true"]),
    ("&a !!int '8'\n", "core", 8),
])
def test_standard_tags_decide_the_type(text, schema, expected):
    # repr tells 1 from 1.0 and True.
    assert repr(korvel.safe_load(text, schema=schema)) == repr(expected)
    doc = korvel.parse(text, schema=schema)
    assert repr(doc.to_dict()) == repr(expected)


def test_standard_tags_decide_the_type_in_documents_and_stay_in_their_text():
    text = "a: !!str 1\nb: !!float 2\nc: [!!str true]\n"
    doc = korvel.parse(text)
    assert (doc.get("a"), doc["b"], doc["c"]) == ("1", 2.0, ["true"])
    assert type(doc["b"]) is float
    assert korvel.safe_loads("x: !!str 0\n---\n- !!int '1'\n") == [{"x": "0"}, [1]]
    assert doc.source() == text
    assert doc.to_yaml() == text


@pytest.mark.parametrize("text, schema, shown, position", [
    ("a: !!int abc", "core", '"abc" is not a valid !!int', (3, 1, 3)),
    ("- 1\n- !!float 'x\ty'", "core", '"x\\ty" is not a valid !!float', (6, 2, 2)),
    ("é: !!bool yes", "core", '"yes" is not a valid !!bool', (3, 1, 3)),
    ("!!int 0x10", "json", '"0x10" is not a valid !!int', (0, 1, 0)),
    ("!!null 0", "core", '"0" is not a valid !!null', (0, 1, 0)),
    ("!<tag:yaml.org,2002:int> ''", "core",
     '"" is not a valid !<tag:yaml.org,2002:int>', (0, 1, 0)),
    ("!!int " + "9" * 30 + "x", "core", '"' + "9" * 30 + 'x" is not a valid !!int', (0, 1, 0)),
    # A long text is cut; the position says where it is.
    ("!!int " + "x" * 50, "core", '"' + "x" * 40 + '..." is not a valid !!int', (0, 1, 0)),
])
def test_standard_tag_refuses_a_text_of_another_type(text, schema, shown, position):
    def message(char, line, column):
        return f"YAML parse error: the text {shown} at char {char} line {line} column {column}"

    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load(text, schema=schema)
    assert str(info.value) == message(*position)
    doc = korvel.parse(text, schema=schema)
    with pytest.raises(korvel.YamlParseError) as info:
        doc.to_dict()
    assert str(info.value) == message(*position)
    # In a stream, the position counts from the start of the whole text.
    char, line, column = position
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_loads("---\n" + text, schema=schema)
    assert str(info.value) == message(char + 4, line + 1, column)


def test_standard_tag_error_in_a_document():
    doc = korvel.parse("a: !!int abc\nb: 1\n")
    shown = 'YAML parse error: the text "abc" is not a valid !!int'
    with pytest.raises(korvel.YamlParseError) as info:
        doc.get("a")
    assert str(info.value) == shown + " at char 3 line 1 column 3"
    assert doc["b"] == 1
    # Once edited, the tree's positions no longer match a text.
    doc._set_path(["b"], 2)
    with pytest.raises(korvel.YamlParseError) as info:
        doc.to_dict()
    assert str(info.value) == shown


@pytest.mark.parametrize("text, expected", [
    # An alias takes the most recent preceding definition, every time.
    ("a: &x 1\nb: *x", {"a": 1, "b": 1}),
    ("a: &x 1\nb: *x\nc: *x", {"a": 1, "b": 1, "c": 1}),
    ("a: &x 1\nb: *x\nc: &x 2\nd: *x", {"a": 1, "b": 1, "c": 2, "d": 2}),
    ("a: &x [1, 2]\nb: *x", {"a": [1, 2], "b": [1, 2]}),
    ("key: Tom&Jerry\nv: &real 1\nw: *real", {"key": "Tom&Jerry", "v": 1, "w": 1}),
    # An alias used as a key stands for its anchor's text.
    ("a: &k name\n*k : v", {"a": "name", "name": "v"}),
    ("&k 1: *k", {"1": 1}),
])
def test_aliases(text, expected):
    assert korvel.safe_load(text) == expected


@pytest.mark.parametrize("text, expected", [
    ("? &k [1, 2]\n: v\nb: *k", [1, 2]),
    ("? &k {x: 1}\n: v\nb: *k", {"x": 1}),
    ("? &k []\n: v\nb: *k", []),
    # Anchors inside a collection key count too, in the order of the text.
    ("? [&x 1, 2]\n: v\nb: *x", 1),
    ("a: &x 0\n? [*x, &x 1]\n: v\nb: *x", 1),
    ("? &x [1]\n: v\nb: *x\n? &x [2]\n: w", [1]),
])
def test_alias_to_an_anchor_in_a_key(text, expected):
    assert korvel.safe_load(text)["b"] == expected
    doc = korvel.parse(text)
    assert doc.to_dict()["b"] == expected
    assert doc["b"] == expected


@pytest.mark.parametrize("text, expected", [
    # A repeated key leaves the earlier pair out and moves the later one up to
    # the first place; an alias still means the definition written last
    # before it in the text.
    ("~: &x 1\n~: 2\nb: *x\n", {"~": 2, "b": 1}),
    ("k: &x [1]\nk: 2\nb: *x\nc: *x\n", {"k": 2, "b": [1], "c": [1]}),
    ("&x ~: 1\n~: 2\nb: *x\n", {"~": 2, "b": None}),
    ("~: &x 1\nb: *x\n~: 2\n", {"~": 2, "b": 1}),
    ("~: 1\nb: &x 5\n~: *x\n", {"~": 5, "b": 5}),
    ("~: &x [&x 1]\n~: 2\nb: *x\n", {"~": 2, "b": [1]}),
    ("a: &x 1\n~: &y [*x]\nc: &x 3\n~: 2\nd: *y\n", {"a": 1, "~": 2, "c": 3, "d": [1]}),
    ("m:\n  ~: &x {k: v}\n  ~: 2\nb: *x\n", {"m": {"~": 2}, "b": {"k": "v"}}),
    ("~: &x 1\n~: &x 2\nb: *x\n", {"~": 2, "b": 2}),
    # an alias key whose definition an empty key overrode
    ("&a :\n? *a\n:\n:\n", {"": None}),
])
def test_alias_keeps_its_meaning_past_repeated_keys(text, expected):
    assert korvel.safe_load(text, allow_duplicate_keys=True) == expected
    assert korvel.safe_loads(f"{text}---\n{text}", allow_duplicate_keys=True) == [expected] * 2
    doc = korvel.parse(text, allow_duplicate_keys=True)
    assert doc.to_dict() == expected
    # The text written reads again, to the same data.
    assert korvel.safe_load(doc.to_yaml()) == expected, doc.to_yaml()


def test_repeated_alias_to_collection_shares_one_object():
    data = korvel.safe_load("a: &x {k: v}\nb: *x\nc: *x")
    assert data["b"] is data["c"]


def test_alias_bomb_stays_small_and_fast():
    lines = ["a0: &a0 [x, x, x, x, x, x, x, x, x, x]"]
    for i in range(1, 10):
        lines.append(f"a{i}: &a{i} [" + ", ".join([f"*a{i-1}"] * 10) + "]")
    start = time.perf_counter()
    data = korvel.safe_load("\n".join(lines))
    elapsed = time.perf_counter() - start
    assert elapsed < 1.0
    assert data["a9"][0] is data["a8"]


@pytest.mark.parametrize("text, expected", [
    ("- 9223372036854775807\n- 9223372036854775808\n- -9223372036854775809",
     [9223372036854775807, 9223372036854775808, -9223372036854775809]),
    ("123456789012345678901234567890", 123456789012345678901234567890),
    ("0x1FFFFFFFFFFFFFFFFFFFF", 0x1FFFFFFFFFFFFFFFFFFFF),
])
def test_big_integers_are_exact(text, expected):
    assert korvel.safe_load(text) == expected


@pytest.fixture
def digit_limit():
    """Runs the test under a digit limit of 1000, then restores the old one."""
    old = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(1000)
    yield 1000
    sys.set_int_max_str_digits(old)


INT_DIGIT_LOADERS = [
    pytest.param(korvel.safe_load, id="safe_load"),
    pytest.param(lambda t: korvel.safe_loads(t)[0], id="safe_loads"),
    pytest.param(lambda t: korvel.parse(t).to_dict(), id="document"),
    pytest.param(lambda t: korvel.YAML().parse(t).to_dict(), id="yaml_class"),
]


@pytest.mark.parametrize("load", INT_DIGIT_LOADERS)
def test_decimal_integers_follow_the_interpreters_digit_limit(load, digit_limit):
    at_limit = "-" + "7" * digit_limit
    assert load(f"a: {at_limit}") == {"a": int(at_limit)}
    with pytest.raises(korvel.YamlParseError) as info:
        load("a: [1,\n  " + "7" * (digit_limit + 1) + "]")
    assert str(info.value) == (
        f"YAML parse error: integer of {digit_limit + 1} digits exceeds the limit of "
        f"{digit_limit} digits for integer string conversion at char 9 line 2 column 2")


def test_power_of_two_bases_have_no_digit_limit_and_load_in_linear_time(digit_limit):
    # A megabyte of digits: quadratic conversion would take minutes.
    for prefix, digit, base in [("0x", "f", 16), ("0o", "7", 8)]:
        digits = digit * 1_000_000
        start = time.perf_counter()
        value = korvel.safe_load(f"{prefix}{digits}")
        assert time.perf_counter() - start < 5.0
        assert value == int(digits, base)


def test_safe_loads_streams():
    assert korvel.safe_loads("a: 1\n---\nb: 2") == [{"a": 1}, {"b": 2}]
    assert korvel.safe_loads("") == []


def test_duplicate_keys():
    with pytest.raises(korvel.YamlDuplicateKeyError) as info:
        korvel.safe_load("a: 1\na: 2")
    assert str(info.value) == "duplicate key: a"
    # Same text in another style is the same Python key: still a duplicate.
    with pytest.raises(korvel.YamlDuplicateKeyError):
        korvel.safe_load("a: 1\n'a': 2")
    assert korvel.safe_load("a: 1\na: 2", allow_duplicate_keys=True) == {"a": 2}
    assert korvel.safe_load("~: 1\n~: 2") == {"~": 2}
    # An alias key naming another key's anchor is not that key.
    assert korvel.safe_load("k: &b b\n*b : 1\n") == {"k": "b", "b": 1}


def test_max_depth():
    assert korvel.safe_load("[[1]]", max_depth=2) == [[1]]
    with pytest.raises(korvel.YamlMaxDepthError) as info:
        korvel.safe_load("[[1]]", max_depth=1)
    assert str(info.value) == "Maximum YAML depth exceeded (max=1)"
    with pytest.raises(OverflowError):
        korvel.safe_load("a", max_depth=-1)


def test_max_depth_message_follows_language():
    korvel.set_language("zh-CN")
    with pytest.raises(korvel.YamlMaxDepthError) as info:
        korvel.safe_load("[[1]]", max_depth=1)
    assert "max=1" in str(info.value) and "Maximum" not in str(info.value)


def test_parse_error_text():
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load("a: [1, 2")
    assert str(info.value).startswith("YAML parse error: ")
    assert " at char " in str(info.value) and " line " in str(info.value)


def test_duplicate_key_japanese_parse_error_english():
    korvel.set_language("ja-JP")
    with pytest.raises(korvel.YamlDuplicateKeyError) as info:
        korvel.safe_load("a: 1\na: 2")
    assert str(info.value) == "重複したキー：a"
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.safe_load("a: [1")
    assert str(info.value).startswith("YAML parse error: ")


@pytest.mark.threads
@pytest.mark.parametrize("depth", [100_000])
def test_hostile_nesting(depth):
    with pytest.raises(korvel.YamlMaxDepthError):
        korvel.safe_load("[" * depth + "]" * depth)
    outcome = []

    def worker():
        try:
            korvel.safe_load("[" * depth + "]" * depth, max_depth=10**9)
            outcome.append("loaded")
        except (korvel.YamlParseError, korvel.YamlMaxDepthError, RecursionError, MemoryError):
            outcome.append("raised")

    worker()
    t = threading.Thread(target=worker)
    t.start()
    t.join()
    assert len(outcome) == 2


def test_schema_names():
    assert korvel.safe_load("yes", schema="yaml1.1") is True
    assert korvel.safe_load("yes", schema="CORE") == "yes"
    assert korvel.safe_load("1", schema="failsafe") == "1"
    with pytest.raises(korvel.YamlTypeError) as info:
        korvel.safe_load("a", schema="nope")
    assert str(info.value) == "Unsupported schema 'nope'. Supported: core, json, failsafe, yaml1.1"


UNSUPPORTED_NOPE = "Unsupported schema 'nope'. Supported: core, json, failsafe, yaml1.1"


@pytest.mark.parametrize("call", [
    lambda: korvel.safe_load("a", schema="nope"),
    lambda: korvel.safe_loads("a", schema="nope"),
    lambda: korvel.parse("a", schema="nope"),
    lambda: korvel.parse_all_docs("a", schema="nope"),
    lambda: korvel.parse_file(__file__, schema="nope"),
    lambda: korvel.parse("a").reparse(schema="nope"),
])
def test_every_loading_entry_point_reports_an_unknown_schema_alike(call):
    with pytest.raises(korvel.YamlTypeError) as info:
        call()
    assert str(info.value) == UNSUPPORTED_NOPE


@pytest.mark.parametrize("call, exc, message", [
    # An entry point's own argument is checked first, then the loading ones
    # in signature order.
    (lambda: korvel.safe_load(1, schema=2), TypeError,
     "safe_load() argument 'yaml' must be str, not int"),
    (lambda: korvel.safe_loads("a", schema=2, max_depth="x"), TypeError,
     "safe_loads() argument 'schema' must be str, not int"),
    (lambda: korvel.parse_all_docs(1, resolve_merges=1), TypeError,
     "parse_all_docs() argument 'yaml' must be str, not int"),
    (lambda: korvel.parse_file(1, schema="nope"), TypeError,
     "parse_file() argument 'path' must be str, not int"),
    (lambda: korvel.parse_file("/nonexistent/x.yaml", schema="nope"), korvel.YamlTypeError,
     UNSUPPORTED_NOPE),
    (lambda: korvel.safe_load("a", allow_duplicate_keys=1, max_depth=-1), OverflowError,
     "safe_load() argument 'max_depth' must be non-negative"),
    # parse reads its text (str or bytes) only once the schema is known.
    (lambda: korvel.parse(1, schema="nope"), korvel.YamlTypeError, UNSUPPORTED_NOPE),
    (lambda: korvel.parse(1, resolve_merges=1, schema=2), TypeError,
     "parse() argument 'resolve_merges' must be bool, not int"),
    # YAML converts every argument, then checks typ, then the schema name.
    (lambda: korvel.YAML(typ="fast", max_depth=2**64), OverflowError,
     "YAML() argument 'max_depth' is too large"),
    (lambda: korvel.YAML(typ="fast", schema="CORE"), korvel.YamlTypeError,
     "Invalid YAML type: 'fast'. Valid types: rt, safe, full"),
    (lambda: korvel.YAML("rt", "core", 5, True, 1), TypeError,
     "YAML() takes at most 4 positional arguments (5 given)"),
    (lambda: korvel.parse("a").reparse(True, "core", 3), TypeError,
     "reparse() takes at most 2 positional arguments (3 given)"),
])
def test_which_bad_argument_is_reported(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    assert str(info.value) == message


@pytest.mark.parametrize("call, exc", [
    (lambda: korvel.safe_load(1), TypeError),
    (lambda: korvel.safe_load(b"a: 1"), TypeError),
    (lambda: korvel.safe_load("a", allow_duplicate_keys=1), TypeError),
    (lambda: korvel.safe_load("a", max_depth="1"), TypeError),
    (lambda: korvel.safe_load("a", max_depth=2**64), OverflowError),
])
def test_argument_types(call, exc):
    with pytest.raises(exc):
        call()


def test_yaml_class():
    y = korvel.YAML(typ="safe", schema="yaml1.1", max_depth=5)
    assert y.safe_load("a: on") == {"a": True}
    assert y.safe_loads("a: 1\n---\nb: off") == [{"a": 1}, {"b": False}]
    with pytest.raises(korvel.YamlTypeError) as info:
        korvel.YAML(typ="fast")
    assert str(info.value) == "Invalid YAML type: 'fast'. Valid types: rt, safe, full"
    with pytest.raises(korvel.YamlTypeError) as info:
        korvel.YAML(schema="CORE")
    assert str(info.value).startswith("Invalid schema: 'CORE'")
    with pytest.raises(TypeError):
        class Sub(korvel.YAML):
            pass
    assert korvel.YAML.__doc__ == "Configured YAML parser instance (rt / safe / full)."


def test_yaml_constructor_is_documented_and_checks_its_class():
    assert korvel.YAML.__new__.__doc__ == \
        "Create a YAML instance; `typ` can be `rt`/`safe`/`full`."
    assert str(inspect.signature(korvel.YAML)) == \
        "(typ='rt', schema='core', max_depth=1000, allow_duplicate_keys=False)"
    y = korvel.YAML.__new__(korvel.YAML, "safe", schema="yaml1.1")
    assert type(y) is korvel.YAML and y.safe_load("a: on") == {"a": True}
    for args in [(), (int,), (1,)]:
        with pytest.raises(TypeError):
            korvel.YAML.__new__(*args)


@pytest.mark.parametrize("schema, yes", [
    ("core", "yes"), ("json", "yes"), ("failsafe", "yes"), ("yaml1.1", True),
])
def test_yaml_class_takes_the_registered_schema_names(schema, yes):
    assert korvel.YAML(schema=schema).safe_load("a: yes") == {"a": yes}


@pytest.mark.parametrize("schema", ["CORE", "Json", "1.1", "yaml.org,2002", "core ", ""])
def test_yaml_class_refuses_other_spellings(schema):
    with pytest.raises(korvel.YamlTypeError) as info:
        korvel.YAML(schema=schema)
    assert str(info.value) == (
        f"Invalid schema: '{schema}'. Valid schemas: core, yaml1.1, failsafe, json "
        "(plus any registered custom schemas)")


def test_yaml_class_methods_use_its_limits():
    y = korvel.YAML(max_depth=1, allow_duplicate_keys=True)
    assert y.safe_load("a: 1\na: 2") == {"a": 2}
    assert y.parse("a: 1\na: 2").to_dict() == {"a": 2}
    for call in (y.safe_load, y.safe_loads, y.parse, y.parse_all_docs):
        with pytest.raises(korvel.YamlMaxDepthError):
            call("[[1]]")


@pytest.mark.parametrize("typ, merged", [("rt", True), ("full", True), ("safe", False)])
def test_yaml_class_typ_decides_merges_of_documents_only(typ, merged):
    text = "b: &b {x: 1}\nc:\n  <<: *b\n"
    y = korvel.YAML(typ=typ)
    assert y.safe_load(text)["c"] == {"x": 1}
    assert ("<<" not in y.parse(text).to_dict()["c"]) is merged
    assert ("<<" not in y.parse_all_docs(text)[0].to_dict()["c"]) is merged


@pytest.mark.parametrize("text, expected", [
    # A comment above "<<" changes no data.
    ("d: &d {a: 1}\ne:\n  # note\n  <<: *d", {"a": 1}),
    # Mappings written in place merge, alone or among aliases, in order.
    ("e:\n  <<: {x: 1}\n  y: 2", {"x": 1, "y": 2}),
    ("a: &a {x: 1}\ne:\n  <<: [*a, {x: 0, y: 2}]", {"x": 1, "y": 2}),
    # "<<" goes even when the mapping overrides every merged key.
    ("a: &a {x: 1}\ne:\n  <<: *a\n  x: 0", {"x": 0}),
    # A merge alias names the most recent anchor before it, as any alias.
    ("a: &m {x: 1}\ne:\n  <<: *m\nf: &m {x: 2}", {"x": 1}),
    ("a: &m {x: 1}\nf: &m {x: 2}\ne:\n  <<: *m", {"x": 2}),
])
def test_merge_keys(text, expected):
    assert korvel.safe_load(text)["e"] == expected
    doc = korvel.parse(text)
    assert doc.to_dict()["e"] == expected
    assert doc["e"] == expected
    assert doc.source() == text


def test_yaml_suite_json_cases(shared_dir):
    """Every suite case with in.json loads to the same data, except where the
    core schema reads a plain scalar differently from JSON."""
    # Cases whose JSON twin differs because keys become strings or a plain
    # scalar resolves differently under the core schema, with the reason.
    differing = {
        # A stream holding only comments loads as one null document.
        "8G76": "comment-only stream", "98YD": "comment-only stream",
        "HWV9": "comment-only stream", "QT73": "comment-only stream",
    }
    failures = []
    count = 0
    for case in sorted((shared_dir / "yaml-test-suite").rglob("in.json")):
        folder = case.parent
        if (folder / "error").exists():
            continue
        name = str(folder.relative_to(shared_dir / "yaml-test-suite"))
        if name in differing:
            continue
        expected = [json.loads(doc) for doc in _json_documents(case.read_text(encoding="utf-8"))]
        text = (folder / "in.yaml").read_text(encoding="utf-8")
        count += 1
        try:
            got = korvel.safe_loads(text)
        except Exception as e:  # report every failing case at once
            failures.append(f"{name}: {type(e).__name__}: {e}")
            continue
        if _normalise(got) != _normalise(expected):
            failures.append(f"{name}: {got!r} != {expected!r}")
    assert count > 200
    assert failures == []


def _json_documents(text):
    decoder = json.JSONDecoder()
    pos = 0
    while True:
        while pos < len(text) and text[pos].isspace():
            pos += 1
        if pos >= len(text):
            return
        value, pos = decoder.raw_decode(text, pos)
        yield json.dumps(value)


def _normalise(value):
    if isinstance(value, dict):
        return {str(k): _normalise(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_normalise(v) for v in value]
    return value


WIDE_ENCODINGS = ["utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be"]
WIDE_TEXT = "a: é\nb: [1, \U0001F600]\n"


def wide_readers(tmp_path):
    def from_file(data):
        path = tmp_path / "input.yaml"
        path.write_bytes(data)
        return korvel.parse_file(str(path)).to_dict()
    return [
        lambda data: korvel.parse(data).to_dict(),
        lambda data: korvel.parse(bytearray(data)).to_dict(),
        lambda data: korvel.YAML().parse(data).to_dict(),
        from_file,
    ]


@pytest.mark.parametrize("encoding", WIDE_ENCODINGS)
def test_utf16_and_utf32_with_byte_order_mark_are_decoded(encoding, tmp_path):
    data = ("\ufeff" + WIDE_TEXT).encode(encoding)
    for read in wide_readers(tmp_path):
        assert read(data) == {"a": "é", "b": [1, "\U0001F600"]}


@pytest.mark.parametrize("data, detail", [
    (b"\xff\xfea\x00:", "truncated UTF-16 code unit at byte 4"),
    ("\ufeffa: \ud800x".encode("utf-16-le", "surrogatepass"),
     "unpaired UTF-16 surrogate at byte 8"),
    ("\ufeffa: \udc00".encode("utf-16-be", "surrogatepass"), "unpaired UTF-16 surrogate at byte 8"),
    (b"\x00\x00\xfe\xff\x00\x11\x00\x00", "invalid UTF-32 code point at byte 4"),
    (b"\xff\xfe\x00\x00a\x00\x00", "truncated UTF-32 code unit at byte 4"),
])
def test_undecodable_utf16_and_utf32_are_refused(data, detail):
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.parse(data)
    assert str(info.value) == "YAML parse error: input decoding error: " + detail
