"""Custom schemas defined in YAML: registration, the scalar rules loaders
apply, the registry under threads, and patterns that cannot stall a load."""
import subprocess
import sys
import threading
import time
import uuid

import pytest

import korvel


def unique(prefix="s"):
    """A schema name no other test registers."""
    return f"{prefix}{uuid.uuid4().hex[:12]}"


def registered(definition, name=None):
    name = name or unique()
    korvel.register_schema(name, definition)
    return name


HEXINT = "extends: core\nrules:\n  - pattern: '^0x[0-9a-fA-F]+$'\n    type: int\n"


@pytest.mark.parametrize("definition, text, expected", [
    (HEXINT, "a: 0x1F", {"a": 31}),
    (HEXINT, "b: 12", {"b": 12}),  # the core base
    ("rules: []\n", "n: 12", {"n": "12"}),  # no base: strings
    # a matching rule is final: neither later rules nor the base are tried
    ("extends: core\nrules:\n  - {pattern: '^1', type: str}\n  - {pattern: '.', type: int}\n",
     "[12, 5]", ["12", 5]),
    ("rules:\n  - {pattern: x, type: 'null'}\n", "[box, abc]", [None, "abc"]),
    ("rules:\n  - {pattern: '.', type: bool}\n", "[Yes, 'on', yEs, 'off']",
     [True, "on", "yEs", "off"]),  # quoted scalars are not resolved by loaders
    ("rules:\n  - {pattern: '.', type: integer}\n",
     "[0b101, 0x-1F, -0x1F, 1_000, '9223372036854775807', 9223372036854775808, 0o17]",
     [5, -31, "-0x1F", "1_000", "9223372036854775807", "9223372036854775808", 15]),
    ("rules:\n  - {pattern: '.', type: double}\n", "[1e3, -Infinity, .5, 5., x1, 1e999, 1e-999]",
     [1000.0, float("-inf"), 0.5, 5.0, "x1", float("inf"), 0.0]),
    ("rules:\n  - {pattern: '.', type: string}\n", "[1, true]", ["1", "true"]),
    ("extends: JSON\n", "[yes, 0x1F, 12]", ["yes", "0x1F", 12]),
    ("extends: yaml11\n", "[yes, 012]", korvel.safe_load("[yes, 012]", schema="yaml1.1")),
    ("extends: nosuch\n", "[1, true]", ["1", "true"]),
    ("name: other\nextends: failsafe\n", "[1]", ["1"]),
    # the trimmed text is matched and converted
    ("rules:\n  - {pattern: '^[0-9]+$', type: int}\n", "\"  7 \"", "  7 "),
])
def test_scalar_rules(definition, text, expected):
    assert korvel.safe_load(text, schema=registered(definition)) == expected


def test_a_float_rule_reads_nan():
    value = korvel.safe_load("NaN", schema=registered("rules:\n  - {pattern: N, type: float}\n"))
    assert value != value


def test_a_custom_base_is_captured_when_the_definition_is_read():
    base = registered(HEXINT)
    child = registered(f"extends: {base}\nrules:\n  - {{pattern: '^on$', type: bool}}\n")
    assert korvel.safe_load("[0x10, 'on', on, 3]", schema=child) == [16, "on", True, 3]
    korvel.register_schema(base, "rules: []\n")  # later changes to the base do not reach it
    assert korvel.safe_load("[0x10, 3]", schema=child) == [16, 3]
    assert korvel.safe_load("[0x10, 3]", schema=base) == ["0x10", "3"]


@pytest.mark.parametrize("definition, message", [
    ("", "schema must be a mapping"),
    ("  \n", "schema must be a mapping"),
    ("- a\n", "schema must be a mapping"),
    ("rules: {}\n", "'rules' must be a sequence"),
    ("rules:\n  - [1, 2]\n", "each rule must be a mapping with 'pattern' and 'type'"),
    ("rules:\n  - {}\n", "rule missing 'pattern'"),
    ("rules:\n  - {pattern: x}\n", "rule missing 'type'"),
    ("rules:\n  - {type: Int}\n", "invalid schema type 'Int'. Valid: null, bool, int, float, str"),
    ("rules:\n  - {pattern: x, type: ''}\n",
     "invalid schema type ''. Valid: null, bool, int, float, str"),
    ("rules:\n  - {pattern: [x], type: int}\n", "expected scalar"),
    ("? [a]\n: 1\n", "expected scalar"),
    ("extends: [core]\n", "expected scalar"),
    ("rules:\n  - {pattern: '(a', type: int}\n",
     "invalid schema pattern '(a': missing ): (a"),
    # backreferences are not RE2's: refused at registration, the pattern named
    ("rules:\n  - {pattern: '(a)\\1', type: int}\n",
     "invalid schema pattern '(a)\\1': invalid escape sequence: \\1"),
    ("validate: {}\n", "'validate' must be a sequence"),
    ("validate:\n  - x\n", "each validate rule must be a mapping"),
    ("validate:\n  - {}\n",
     "validate rule missing one of: type, sequence_of, mapping_of, required"),
    ("validate:\n  - {required: false}\n",
     "validate rule missing one of: type, sequence_of, mapping_of, required"),
    ("validate:\n  - {type: Int}\n",
     "invalid validate type 'Int'. Valid: null, bool, int, float, str"),
    ("validate:\n  - {sequence_of: list}\n",
     "invalid sequence_of type 'list'. Valid: null, bool, int, float, str"),
    ("validate:\n  - {mapping_of: x}\n",
     "invalid mapping_of type 'x'. Valid: null, bool, int, float, str"),
    ("validate:\n  - {path: {a: 1}, type: int}\n", "expected scalar"),
])
def test_definition_errors(definition, message):
    name = unique()
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.register_schema(name, definition)
    assert str(info.value) == "Schema parse error: YAML parse error: " + message
    assert name not in korvel.list_schemas()


@pytest.mark.parametrize("definition, message", [
    ("a: 1\na: 2\n", "Schema parse error: duplicate key: a"),
    ("[" * 1001 + "]" * 1001, "Schema parse error: max depth exceeded (max=1000)"),
    ("a: [1\n", "Schema parse error: YAML parse error: unexpected EOF while parsing a flow "
                "sequence at char 6 line 2 column 0"),
])
def test_definitions_that_do_not_load(definition, message):
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.register_schema(unique(), definition)
    assert str(info.value) == message


def test_names_are_found_in_any_letter_case_and_listed_as_registered():
    name = "MyApp" + uuid.uuid4().hex[:8]
    korvel.register_schema(name, HEXINT)
    for spelling in (name, name.lower(), name.upper()):
        assert korvel.safe_load("0x10", schema=spelling) == 16
        assert korvel.YAML(schema=spelling).safe_load("0x10") == 16
        assert korvel.parse("a: 0x10", schema=spelling).to_dict() == {"a": 16}
    names = korvel.list_schemas()
    assert names.count(name) == 1 and name.lower() not in names
    korvel.register_schema(name.lower(), "rules: []\n")  # the same schema, renamed
    names = korvel.list_schemas()
    assert name.lower() in names and name not in names
    assert korvel.safe_load("0x10", schema=name) == "0x10"
    assert {"failsafe", "json", "core", "yaml1.1"} <= set(names)


def test_a_built_in_name_stays_the_built_in_schema():
    # In a child interpreter: the registry is process-wide, and a schema
    # registered as "core" would stay for every later test.
    code = """if True:
        import korvel
        korvel.register_schema("CORE", "rules:\\n  - {pattern: '.', type: str}\\n")
        assert korvel.safe_load("12", schema="core") == 12
        assert [n.lower() for n in korvel.list_schemas()].count("core") == 1
        # only structural validation reads a definition registered under it
        korvel.register_schema("core", "validate:\\n  - {type: int}\\n")
        try:
            korvel.validate_against_registered_schema("a: x", "core")
        except korvel.YamlValidateError as e:
            print(e)
    """
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == '1:4: expected int but got Str("x")'


def test_unknown_names_list_the_registered_ones():
    name = registered(HEXINT)
    with pytest.raises(korvel.YamlTypeError) as info:
        korvel.safe_load("1", schema="nosuch")
    assert f"'{name}'" in str(info.value)


def test_documents_keep_the_schema_they_were_loaded_under():
    name = registered(HEXINT)
    doc = korvel.parse("a: 0x10", schema=name)
    korvel.register_schema(name, "rules: []\n")
    assert doc.to_dict() == {"a": 16}
    assert korvel.parse("a: 0x10", schema=name).to_dict() == {"a": "0x10"}


def test_load_schema_reads_a_file(tmp_path):
    path = tmp_path / "schema.yaml"
    path.write_text(HEXINT, encoding="utf-8")
    name = unique()
    korvel.load_schema(name, path)
    assert korvel.safe_load("0x1F", schema=name) == 31
    korvel.load_schema(unique(), str(path))
    missing = tmp_path / "missing.yaml"
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.load_schema(unique(), str(missing))
    assert str(info.value) == (f"failed to read schema file '{missing}': "
                               "No such file or directory")
    (tmp_path / "latin1.yaml").write_bytes(b"rules: []\n# \xe9\n")
    with pytest.raises(korvel.YamlParseError, match="failed to read schema file"):
        korvel.load_schema(unique(), tmp_path / "latin1.yaml")


@pytest.mark.parametrize("call", [
    lambda: korvel.register_schema(1, HEXINT),
    lambda: korvel.register_schema("x", None),
    lambda: korvel.load_schema("x", 3),
    lambda: korvel.list_schemas(1),
])
def test_argument_types(call):
    with pytest.raises(TypeError):
        call()


def test_patterns_match_in_linear_time():
    # A pattern that makes a backtracking engine take exponential time.
    name = registered("rules:\n  - {pattern: '(a+)+$', type: int}\n"
                      "  - {pattern: '^(a|a)*$', type: 'null'}\n")
    text = "a" * 30 + "b"
    start = time.perf_counter()
    for _ in range(100):
        assert korvel.safe_load(text, schema=name) == text
    assert (time.perf_counter() - start) / 100 < 0.01


@pytest.mark.threads
def test_registering_listing_and_loading_from_many_threads():
    names = [unique("t") for _ in range(8)]
    errors = []
    barrier = threading.Barrier(8)

    def work(index):
        try:
            barrier.wait()
            for round_ in range(50):
                rule = "int" if round_ % 2 == 0 else "str"
                korvel.register_schema(
                    names[index], f"rules:\n  - {{pattern: '^[0-9]+$', type: {rule}}}\n")
                listed = korvel.list_schemas()
                assert names[index] in listed
                other = names[(index + round_) % 8]
                if other in listed:
                    # either the old or the new schema: an int or its text
                    assert korvel.safe_load("[12]", schema=other) in ([12], ["12"])
        except Exception as e:  # reported below, with the thread's own traceback lost
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert set(names) <= set(korvel.list_schemas())
