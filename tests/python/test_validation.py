"""Structural validation of YAML data against a schema's validate rules, and
YamlDocument.validate against a JSON Schema."""
import builtins
import subprocess
import sys
import uuid

import pytest

import korvel

PORT_STR = "extends: core\nvalidate:\n  - {path: $.port, type: str}\n"
PORT_INT = "extends: core\nvalidate:\n  - {path: $.port, type: int}\n"
PORT_REQUIRED = "extends: core\nvalidate:\n  - {path: $.port, required: true, type: int}\n"


def failures(data, definition):
    """The message of the YamlValidateError, or None when the data passes."""
    try:
        korvel.validate_against_schema(data, definition)
    except korvel.YamlValidateError as e:
        return str(e)
    return None


@pytest.mark.parametrize("definition, data, expected", [
    (PORT_STR, "port: 8080", "1:7: expected str but got Int(8080)"),
    (PORT_STR, "port: '8080'", "1:7: expected str but got Int(8080)"),  # quoted too
    (PORT_STR, "port: abc", None),
    (PORT_INT, "port: '8080'", None),
    (PORT_INT, "port: abc", '1:7: expected int but got Str("abc")'),
    (PORT_REQUIRED, "name: x", "$.port: required path is missing"),
    (PORT_REQUIRED, "port:", "1:6: expected int but got Null"),
    ("validate:\n  - {path: $.n, type: int}\n", "n: 5", '1:4: expected int but got Str("5")'),
    ("extends: core\nvalidate:\n  - {path: $.items, sequence_of: str}\n", "items: [a, 2, c]",
     "1:12: expected sequence element str but got Int(2)"),
    ("extends: core\nvalidate:\n  - {path: $.items, sequence_of: str}\n", "items: {a: 1}", None),
    ("extends: core\nvalidate:\n  - {path: $.m, mapping_of: int}\n",
     "m:\n  a: 1\n  b: x\n  c: [y]\n", '3:6: expected mapping value int but got Str("x")'),
    # «[*]» once: anything between its prefix and suffix
    ("extends: core\nvalidate:\n  - {path: '$.items[*]', type: str}\n",
     "items: [a, 1]\nitems_old: 2\n",
     "1:12: expected str but got Int(1); 2:12: expected str but got Int(2)"),
    ("extends: core\nvalidate:\n  - {path: '$.a[*].b[*]', type: str}\n", "a: [{b: [1]}]", None),
    # no path: every node, in walk order
    ("extends: core\nvalidate:\n  - {type: int}\n", "a: 1\nb: [2, x]\nc: {d: y}\n",
     '2:8: expected int but got Str("x"); 3:8: expected int but got Str("y")'),
    ("extends: core\nvalidate:\n  - {path: '$.list[-1]', required: true}\n", "list: [1, 2]",
     None),
    ("extends: core\nvalidate:\n  - {path: '$.list[-1]', required: true}\n", "list: []",
     "$.list[-1]: required path is missing"),
    ("extends: core\nvalidate:\n  - {path: '$.list[*]', required: true}\n", "x: 1", None),
    ("extends: core\nvalidate:\n  - {path: '$.a.b[1].c', required: true}\n",
     "a: {b: [0, {c: 1}]}", None),
    ("extends: core\nvalidate:\n  - {path: '$.a.b[1].c', required: true}\n",
     "a: {b: [0, {d: 1}]}", "$.a.b[1].c: required path is missing"),
    ("validate:\n  - {path: $, required: true}\n", "", "$: required value is null or missing"),
    ("extends: core\nvalidate:\n  - {path: $.a, required: true}\n  - {path: $.y, type: int}\n",
     "x: 1\ny: true", "$.a: required path is missing; 2:4: expected int but got Bool(true)"),
    # «required: yes» is false: a missing path is no failure
    ("validate:\n  - {path: $.a, required: yes, type: str}\n", "x: 1", None),
    ("validate:\n  - {path: $.a, required: {}}\n", "x: 1", "$.a: required path is missing"),
    # the last of type / sequence_of / mapping_of sets the check
    ("extends: core\nvalidate:\n  - {path: $.a, type: str, sequence_of: int}\n", "a: [1, x]",
     '1:8: expected sequence element int but got Str("x")'),
    # debug texts of values
    ("extends: core\nvalidate:\n  - {path: '$[*]', type: str}\n",
     "[1.5, 1e16, 1.5e-5, 0.0001, 100.0, .nan, -.inf, ~, false]",
     "1:2: expected str but got Float(1.5); 1:7: expected str but got Float(1e16); "
     "1:13: expected str but got Float(1.5e-5); 1:21: expected str but got Float(0.0001); "
     "1:29: expected str but got Float(100.0); 1:36: expected str but got Float(NaN); "
     "1:42: expected str but got Float(-inf); 1:49: expected str but got Null; "
     "1:52: expected str but got Bool(false)"),
    ("extends: core\nvalidate:\n  - {path: $.s, type: int}\n",
     's: "q\\"b\\\\n\\nt\\tz\\0\\u001b\\u00e9"',
     '1:4: expected int but got Str("q\\"b\\\\n\\nt\\tz\\0\\u{1b}\u00e9")'),
    # a key that is no scalar reads «(complex)»
    ("extends: core\nvalidate:\n  - {path: '$.(complex)', type: str}\n", "? [a]\n: 1\n",
     "2:3: expected str but got Int(1)"),
    # an entry a merge key copied has no place in the text: its path is shown
    ("extends: core\nvalidate:\n  - {path: $.b.x, type: str}\n",
     "a: &a {x: 1}\nb:\n  <<: *a\n", "$.b.x: expected str but got Int(1)"),
    # columns count bytes
    (PORT_STR, "\u00e9: 1\nport: 2", "2:7: expected str but got Int(2)"),
])
def test_validate_against_schema(definition, data, expected):
    assert failures(data, definition) == expected


def test_rules_resolve_scalars_with_the_schema():
    definition = ("rules:\n  - {pattern: '^#', type: int}\n  - {pattern: '^0x', type: int}\n"
                  "validate:\n  - {path: '$[*]', type: int}\n")
    # a matching rule is final, even when its conversion fails
    assert failures("['#12', 0x1F, 7]", definition) == (
        '1:2: expected int but got Str("#12"); 1:15: expected int but got Str("7")')


@pytest.mark.parametrize("data, definition, exc, message", [
    ("a: [1", PORT_INT, korvel.YamlParseError,
     "failed to parse data: YAML parse error: unexpected EOF while parsing a flow sequence "
     "at char 5 line 1 column 5"),
    ("a: 1\na: 2", PORT_INT, korvel.YamlParseError, "failed to parse data: duplicate key: a"),
    ("[" * 1001 + "]" * 1001, PORT_INT, korvel.YamlParseError,
     "failed to parse data: max depth exceeded (max=1000)"),
    # the data is checked before the definition
    ("a: [1", "rules: {}", korvel.YamlParseError, "failed to parse data: "),
    ("a: 1", "rules: {}", korvel.YamlParseError,
     "Schema parse error: YAML parse error: 'rules' must be a sequence"),
])
def test_failures_before_validation(data, definition, exc, message):
    with pytest.raises(exc) as info:
        korvel.validate_against_schema(data, definition)
    assert str(info.value).startswith(message)


def test_validate_against_registered_schema():
    name = "V" + uuid.uuid4().hex[:10]
    korvel.register_schema(name, PORT_INT)
    korvel.validate_against_registered_schema("port: 1", name)
    with pytest.raises(korvel.YamlValidateError) as info:
        korvel.validate_against_registered_schema("port: x", name.lower())
    assert str(info.value) == '1:7: expected int but got Str("x")'
    for unknown in ("core", "nosuch"):
        with pytest.raises(korvel.YamlValidateError) as info:
            korvel.validate_against_registered_schema("a: 1", unknown)
        assert str(info.value) == f"unknown schema '{unknown}'"
    with pytest.raises(TypeError):
        korvel.validate_against_registered_schema(b"a: 1", name)


AGE_INT = '{"type": "object", "properties": {"age": {"type": "integer"}}}'
AGE_STR = {"type": "object", "properties": {"age": {"type": "string"}}}


@pytest.fixture
def jsonschema():
    return pytest.importorskip("jsonschema")


def test_document_validate_with_jsonschema(jsonschema):
    doc = korvel.parse("age: 5\nhex: 0x1F\nref: &a {n: 1}\nuse: *a\n")
    doc.validate(AGE_INT)
    import json
    doc.validate(json.loads(AGE_INT))
    with pytest.raises(korvel.YamlValidateError) as info:
        doc.validate(AGE_STR)
    assert str(info.value) == "5 is not of type 'string'"
    # the instance is built as to_dict() builds it
    doc.validate({"properties": {"hex": {"const": 31}, "use": {"const": {"n": 1}}}})
    with pytest.raises(korvel.YamlValidateError):
        doc.validate({"properties": {"hex": {"type": "string"}}})
    # a schema the package refuses is reported the same way
    with pytest.raises(korvel.YamlValidateError):
        doc.validate({"type": 12})
    with pytest.raises(ValueError):
        doc.validate("{not json")


def test_document_validate_without_jsonschema():
    # The package is hidden in a child interpreter: the import error comes
    # through unchanged.
    code = (
        "import sys, korvel\n"
        "sys.modules['jsonschema'] = None\n"
        "try:\n"
        "    korvel.parse('a: 1').validate('{}')\n"
        "except ModuleNotFoundError as e:\n"
        "    print('ModuleNotFoundError')\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "ModuleNotFoundError"


def test_document_validate_lets_interrupts_through(jsonschema, monkeypatch):
    def interrupted(**_):
        raise KeyboardInterrupt

    monkeypatch.setattr(jsonschema, "validate", interrupted)
    with pytest.raises(KeyboardInterrupt):
        korvel.parse("a: 1").validate("{}")
