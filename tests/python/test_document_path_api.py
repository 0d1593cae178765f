"""The public path methods of YamlDocument: each does what its underscore
twin does, with the path written as text or as a list; the path text
syntax; missing paths as KeyError and IndexError."""
import pytest

import korvel

DEPLOYMENT = """\
# deployment
metadata:
  name: web   # the name
  labels:
    app.kubernetes.io/name: web
    tier: 'front'
  base: &base {replicas: 2}
spec:
  ports: [80, 443]
  steps:
    - run: make
    - run: make test
  script: |+
    echo hi

  version: !!str 1.0
  b: 2
  a: 1
"""

# (public method, its arguments with str paths, the twin, the twin's arguments)
TWINS = [
    ("value", ("spec.steps[1].run",), "_copy_path", (["spec", "steps", 1, "run"],)),
    ("value", ("",), "_copy_path", ([],)),
    ("set", ("spec.steps[0].run", "make all"),
     "_set_path", (["spec", "steps", 0, "run"], "make all")),
    ("set", ("spec.tls.enabled", True, True),
     "_set_path", (["spec", "tls", "enabled"], True, True)),
    ("set_many", ([("metadata.name", "api"), ("spec.ports[-1]", 8443)],),
     "_set_many_path", ([(["metadata", "name"], "api"), (["spec", "ports", -1], 8443)],)),
    ("insert", ("spec.steps", 0, {"run": "make deps"}),
     "_insert_path", (["spec", "steps"], 0, {"run": "make deps"})),
    ("append", ("spec.ports", 8080), "_append_path", (["spec", "ports"], 8080)),
    ("delete", ('metadata.labels."app.kubernetes.io/name"',),
     "_delete_path", (["metadata", "labels", "app.kubernetes.io/name"],)),
    ("delete", ("spec.steps[-1]",), "_delete_path", (["spec", "steps", -1],)),
    ("rename", ("metadata.labels.tier", "layer"),
     "_rename_path", (["metadata", "labels", "tier"], "layer")),
    ("move", ("spec.ports", "ports"), "_move_path", (["spec", "ports"], ["ports"])),
    ("copy", ("metadata.base",), "_copy_path", (["metadata", "base"],)),
    ("sort_keys", ("spec",), "_sort_keys_path", (["spec"],)),
    ("sort_keys", ("",), "_sort_keys_path", ([],)),
    ("comment", ("metadata.name",), "_get_comment", (["metadata", "name"],)),
    ("set_comment", ("spec.ports", "open ports", False),
     "_set_comment_path", (["spec", "ports"], "open ports", False)),
    ("remove_comment", ("metadata.name",), "_remove_comment_path", (["metadata", "name"],)),
    ("tag", ("spec.version",), "_get_tag", (["spec", "version"],)),
    ("set_tag", ("spec.a", "!!str"), "_set_tag_path", (["spec", "a"], "!!str")),
    ("remove_tag", ("spec.version",), "_remove_tag_path", (["spec", "version"],)),
    ("anchor", ("metadata.base",), "_get_anchor", (["metadata", "base"],)),
    ("set_anchor", ("spec.steps[0]", "first"), "_set_anchor_path", (["spec", "steps", 0], "first")),
    ("remove_anchor", ("metadata.base",), "_remove_anchor_path", (["metadata", "base"],)),
    ("scalar_style", ("metadata.labels.tier",),
     "_get_scalar_style", (["metadata", "labels", "tier"],)),
    ("set_scalar_style", ("metadata.labels.tier", "double_quoted"),
     "_set_scalar_style_path", (["metadata", "labels", "tier"], "double_quoted")),
    ("flow_style", ("spec.ports",), "_get_flow_style", (["spec", "ports"],)),
    ("set_flow_style", ("spec.ports", False), "_set_flow_style_path", (["spec", "ports"], False)),
    ("chomping", ("spec.script",), "_get_chomping", (["spec", "script"],)),
    ("set_chomping", ("spec.script", "strip"), "_set_chomping_path", (["spec", "script"], "strip")),
]


def outcome(method, args):
    doc = korvel.parse(DEPLOYMENT)
    result = getattr(doc, method)(*args)
    return result, doc.source(), doc.to_dict(), doc._revision()


@pytest.mark.parametrize("method, args, twin, twin_args", TWINS)
def test_public_method_does_what_its_twin_does(method, args, twin, twin_args):
    expected = outcome(twin, twin_args)
    # The path as text and the path as the same list of segments.
    assert outcome(method, args) == expected
    assert outcome(method, twin_args) == expected


def test_twins_read_and_change_what_they_say():
    # A few outcomes spelt out, so the comparison above compares something.
    doc = korvel.parse(DEPLOYMENT)
    assert doc.value('metadata.labels."app.kubernetes.io/name"') == "web"
    assert doc.scalar_style("metadata.labels.tier") == "single_quoted"
    assert doc.chomping("spec.script") == "keep"
    assert doc.anchor("metadata.base") == "base"
    doc.set("spec.steps[0].run", "make all")
    doc.set_many([("spec.b", 3), ("spec.ports[-1]", 8443)])
    assert doc.source() == DEPLOYMENT.replace("run: make\n", "run: make all\n").replace(
        "b: 2", "b: 3").replace("[80, 443]", "[80, 8443]")


# (method, arguments, twin, twin's arguments): the same failure both ways.
FAILURES = [
    ("set", ("spec.nope.x", 1), "_set_path", (["spec", "nope", "x"], 1)),
    ("set", ("spec.ports[5]", 1), "_set_path", (["spec", "ports", 5], 1)),
    ("insert", ("metadata", 0, 1), "_insert_path", (["metadata"], 0, 1)),
    ("insert", ("spec.ports", 4, 1), "_insert_path", (["spec", "ports"], 4, 1)),
    ("delete", ("",), "_delete_path", ([],)),
    ("rename", ("", "x"), "_rename_path", ([], "x")),
    ("rename", ("spec.a", "b"), "_rename_path", (["spec", "a"], "b")),
    ("copy", ("spec.zz",), "_copy_path", (["spec", "zz"],)),
    ("comment", ("missing",), "_get_comment", (["missing"],)),
    ("set_comment", ("missing", "c"), "_set_comment_path", (["missing"], "c")),
    ("set_scalar_style", ("spec.a", "Plain"), "_set_scalar_style_path", (["spec", "a"], "Plain")),
    ("set_chomping", ("spec.a", "none"), "_set_chomping_path", (["spec", "a"], "none")),
    ("set_many", ([("spec.a", 5), ("spec.a.x", 1)],),
     "_set_many_path", ([(["spec", "a"], 5), (["spec", "a", "x"], 1)],)),
    ("value", ([1.5],), "_copy_path", ([1.5],)),
    ("set", ([None], 1), "_set_path", ([None], 1)),
]


def failure(method, args):
    doc = korvel.parse(DEPLOYMENT)
    with pytest.raises(Exception) as caught:
        getattr(doc, method)(*args)
    assert doc.source() == DEPLOYMENT
    assert doc._revision() == 0
    return type(caught.value), str(caught.value)


@pytest.mark.parametrize("method, args, twin, twin_args", FAILURES)
def test_public_method_fails_as_its_twin_fails(method, args, twin, twin_args):
    assert failure(method, args) == failure(twin, twin_args)


def test_failure_texts():
    doc = korvel.parse(DEPLOYMENT)
    cases = [
        (lambda: doc.set("spec.nope.x", 1), "edit failed: missing-path:nope"),
        (lambda: doc.insert("metadata", 0, 1), "edit failed: not-a-sequence"),
        (lambda: doc.comment("missing"), "missing-path:missing"),
        (lambda: doc.value("metadata.name.x"), "cannot-descend-into-scalar:x"),
        (lambda: doc.value("spec[0]"), "cannot-descend-into-scalar:0"),
        (lambda: doc.value([1.5]), "ValueError: segment must be str or int"),
    ]
    for call, message in cases:
        with pytest.raises(korvel.YamlEditError) as caught:
            call()
        assert str(caught.value) == message


# ---------------------------------------------------------------------------
# The path text syntax

SYNTAX_DOC = """\
a:
  b:
    - c: first
    - c: last
"0": zero
"1": {"x.y": dotted, "[k]": bracketed, "say \\"hi\\"": quoted, "back\\\\slash": slashed, "": empty}
items: [10, 20, 30]
"""


@pytest.mark.parametrize("path, expected", [
    ("a.b[0].c", "first"),
    ("a.b[-1].c", "last"),
    ("a.b[1].c", "last"),
    ("0", "zero"),  # a bare number is a key
    ('1."x.y"', "dotted"),
    ('1."[k]"', "bracketed"),
    (r'1."say \"hi\""', "quoted"),
    (r'1."back\\slash"', "slashed"),
    ('1.""', "empty"),
    ("items[-3]", 10),
    ("", korvel.parse(SYNTAX_DOC).to_dict()),
    ([], korvel.parse(SYNTAX_DOC).to_dict()),
    (("a", "b", -1, "c"), "last"),
])
def test_path_text_names_the_node(path, expected):
    assert korvel.parse(SYNTAX_DOC).value(path) == expected


def test_a_root_sequence_starts_with_an_index():
    doc = korvel.parse("- name: a\n- name: b\n")
    assert doc.value("[1].name") == "b"
    doc.set("[-1].name", "c")
    assert doc.source() == "- name: a\n- name: c\n"


@pytest.mark.parametrize("path, message", [
    ("a..b", "invalid path 'a..b' at column 3: empty key (write \"\" for a key that is empty)"),
    ('a."b', "invalid path 'a.\"b' at column 3: '\"' without its closing '\"'"),
    (r'"a\n"', "invalid path '\"a\\n\"' at column 3: unknown escape (only \\\" and \\\\ are "
               "escapes)"),
    ("a[x]", "invalid path 'a[x]' at column 3: an index is decimal digits after an optional '-'"),
    ("a[0", "invalid path 'a[0' at column 2: '[' without its ']'"),
    ("a[0]b", "invalid path 'a[0]b' at column 5: expected '.' or '[' after a segment"),
    ("éé..x", "invalid path 'éé..x' at column 4: empty key (write \"\" for a key that is empty)"),
])
def test_malformed_path_text_raises_value_error(path, message):
    doc = korvel.parse(SYNTAX_DOC)
    for call in (lambda: doc.value(path), lambda: doc.set(path, 1), lambda: doc.move("a", path),
                 lambda: doc.set_many([(path, 1)])):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == message
    assert doc.source() == SYNTAX_DOC


@pytest.mark.parametrize("call, message", [
    (lambda d: d.value(5), "value() argument 'path' must be str, list or tuple, not int"),
    (lambda d: d.set(None, 1), "set() argument 'path' must be str, list or tuple, not None"),
    (lambda d: d.move("a", {"a": 1}), "move() argument 'dst' must be str, list or tuple, not dict"),
    (lambda d: d.set_many([("a",)]),
     "set_many() argument 'pairs' must hold (path, value) pairs, not tuple"),
    (lambda d: d.set(), "set() missing required argument 'path' (pos 1)"),
    # Arguments after the path are checked where the work is done, and still
    # named after the method called.
    (lambda d: d.set_comment("a", 5), "set_comment() argument 'text' must be str, not int"),
    (lambda d: d.set("a", 1, create_missing=1),
     "set() argument 'create_missing' must be bool, not int"),
    (lambda d: d.insert("items", "0", 1), "insert() argument 'index' must be int, not str"),
    (lambda d: d.set_flow_style("items", None), "set_flow_style() argument 'flow' must be bool, "
                                                "not None"),
])
def test_wrong_argument_types(call, message):
    with pytest.raises(TypeError) as caught:
        call(korvel.parse(SYNTAX_DOC))
    assert str(caught.value) == message


# ---------------------------------------------------------------------------
# Missing paths read as subscripting reads them


@pytest.mark.parametrize("path, error, message", [
    ("a.zz", KeyError, "Key 'zz' not found"),
    ("zz.a", KeyError, "Key 'zz' not found"),
    ("a.b[2]", IndexError, "Index 2 out of range (len=2)"),
    ("a.b[-3].c", IndexError, "Index -3 out of range (len=2)"),
    ("items[3]", IndexError, "Index 3 out of range (len=3)"),
])
def test_value_at_a_missing_path(path, error, message):
    with pytest.raises(error) as caught:
        korvel.parse(SYNTAX_DOC).value(path)
    assert caught.value.args[0] == message


def test_value_converts_with_the_document_schema():
    doc = korvel.parse("enabled: yes\n", schema="yaml1.1")
    assert doc.value("enabled") is True
    assert doc.copy("enabled") == "yes"  # a copy always uses the core schema
    assert doc.value("enabled") == doc["enabled"]
