"""YamlDocument: creation by the parse entry points, state, text, rendering,
reparse and transactions."""
import inspect
import json

import pytest

import korvel

COMMENTED = "# header\na:   1    # spaced\nlist:\n- x\n-   y\n"


# ---------------------------------------------------------------------------
# Entry points


@pytest.mark.parametrize("make", [
    lambda t: korvel.parse(t),
    lambda t: korvel.parse(t.encode()),
    lambda t: korvel.parse(bytearray(t.encode())),
    lambda t: korvel.parse(list(t.encode())),
    lambda t: korvel.YAML().parse(t),
    lambda t: korvel.YAML(typ="safe").parse(t.encode()),
    lambda t: korvel.parse_all_docs(t)[0],
    lambda t: korvel.YAML().parse_all_docs(t)[0],
], ids=["str", "bytes", "bytearray", "int-list", "YAML.parse", "YAML.parse-bytes",
        "parse_all_docs", "YAML.parse_all_docs"])
def test_every_entry_point_keeps_source_byte_for_byte(make):
    text = COMMENTED + "k: 'caf\u00e9 \U0001F600'\n"
    doc = make(text)
    assert type(doc) is korvel.YamlDocument
    assert doc.source() == text
    assert doc.to_dict() == korvel.safe_load(text)
    assert doc._revision() == 0
    assert doc.version() == "1.2"


def test_parse_file(tmp_path):
    path = tmp_path / "doc.yaml"
    path.write_bytes(COMMENTED.encode())
    for doc in (korvel.parse_file(str(path)), korvel.YAML().parse_file(str(path))):
        assert doc.source() == COMMENTED
        assert doc.to_dict() == korvel.safe_load(COMMENTED)


@pytest.mark.parametrize("content, detail_start", [
    (None, "Failed to read file: No such file"),
    ("dir", "Failed to read file: Is a directory"),
    (b"a: \xff\n", "Failed to read file: "),
])
def test_parse_file_failures(tmp_path, content, detail_start):
    path = tmp_path / "doc.yaml"
    if content == "dir":
        path.mkdir()
    elif content is not None:
        path.write_bytes(content)
    for fn in (korvel.parse_file, korvel.YAML().parse_file):
        with pytest.raises(OSError) as info:
            fn(str(path))
        assert str(info.value).startswith(detail_start)


def test_parse_file_reports_bad_schema_before_reading(tmp_path):
    with pytest.raises(korvel.YamlTypeError, match="Unsupported schema 'nope'"):
        korvel.parse_file(str(tmp_path / "missing.yaml"), schema="nope")


@pytest.mark.parametrize("data, detail", [
    (b"\xff", "invalid utf-8 sequence of 1 bytes from index 0"),
    (b"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"),
    (b"a\xe2\x28\xa1", "invalid utf-8 sequence of 1 bytes from index 1"),
    (b"ok \xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 3"),
    (b"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"),  # surrogate
    (b"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"),  # overlong
])
def test_parse_bytes_that_are_not_utf8(data, detail):
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.parse(data)
    assert str(info.value) == "Invalid UTF-8: " + detail


@pytest.mark.parametrize("bad", [1, 1.5, None, {"a": 1}, [256], [-1], ["a"]])
def test_parse_refuses_what_is_neither_text_nor_bytes(bad):
    with pytest.raises(korvel.YamlTypeError, match="^Expected str or bytes$"):
        korvel.parse(bad)


def test_parse_checks_schema_before_the_text():
    with pytest.raises(korvel.YamlTypeError, match="Unsupported schema"):
        korvel.parse(1, schema="nope")


@pytest.mark.parametrize("fn, exc", [
    (lambda: korvel.parse("a: [1", ), korvel.YamlParseError),
    (lambda: korvel.parse("a: 1\na: 2"), korvel.YamlDuplicateKeyError),
    (lambda: korvel.parse("[[1]]", max_depth=1), korvel.YamlMaxDepthError),
    (lambda: korvel.parse_all_docs("a: 1\n---\n[1"), korvel.YamlParseError),
    (lambda: korvel.parse("x", max_depth=-1), OverflowError),
    (lambda: korvel.parse("x", resolve_merges=1), TypeError),
    (lambda: korvel.parse_all_docs(b"x"), TypeError),
    (lambda: korvel.YAML().parse_all_docs(b"x"), TypeError),
])
def test_entry_point_failures(fn, exc):
    with pytest.raises(exc):
        fn()


def test_parse_options_reach_the_build():
    assert korvel.parse("a: 1\na: 2", allow_duplicate_keys=True).to_dict() == {"a": 2}
    assert korvel.parse("1", schema="failsafe").to_dict() == "1"
    merged = "b: &b {x: 1}\nc:\n  <<: *b\n"
    assert "<<" not in korvel.parse(merged)._copy_path(["c"])
    assert "<<" in korvel.parse(merged, resolve_merges=False)._copy_path(["c"])


@pytest.mark.parametrize("typ, merged", [("rt", True), ("full", True), ("safe", False)])
def test_yaml_typ_chooses_merge_resolution(tmp_path, typ, merged):
    text = "b: &b {x: 1}\nc:\n  <<: *b\n"
    path = tmp_path / "m.yaml"
    path.write_text(text)
    y = korvel.YAML(typ=typ)
    for doc in (y.parse(text), y.parse_file(str(path)), y.parse_all_docs(text)[0]):
        assert ("<<" not in doc._copy_path(["c"])) is merged


def test_yaml_instance_options_apply():
    y = korvel.YAML(schema="json", max_depth=1, allow_duplicate_keys=True)
    assert y.parse("a: 1\na: yes").to_dict() == {"a": "yes"}
    with pytest.raises(korvel.YamlMaxDepthError):
        y.parse("a: [1]")


def test_blank_text():
    doc = korvel.parse("  \n")
    assert doc.root_type() == "null"
    assert doc.to_dict() is None
    assert doc.source() == "  \n"
    assert korvel.parse_all_docs("") == []
    assert korvel.parse_all_docs(" \n") == []


def test_stream_documents_share_the_whole_text():
    text = "a: 1\n---\nb: [2]\n...\n"
    docs = korvel.parse_all_docs(text)
    assert [d.to_dict() for d in docs] == korvel.safe_loads(text)
    assert [d.source() for d in docs] == [text, text]
    # parse keeps the last document of a stream, with the whole text
    single = korvel.parse(text)
    assert single.to_dict() == {"b": [2]}
    assert single.source() == text


def test_signatures_and_docstrings():
    sig = inspect.signature(korvel.parse)
    assert str(sig) == ("(yaml, resolve_merges=True, schema='core', max_depth=1000, "
                        "allow_duplicate_keys=False)")
    assert str(inspect.signature(korvel.parse_file)) == \
        "(path, schema='core', max_depth=1000, allow_duplicate_keys=False)"
    assert str(inspect.signature(korvel.YamlDocument.reparse)) == \
        "(self, /, resolve_merges=True, schema='core')"
    assert korvel.YamlDocument.__doc__ == (
        "Round-trip editable YAML document with transaction support, path editing, "
        "and source preservation.")
    assert korvel.YamlDocument.__getitem__.__doc__ == \
        "Access a child node by key (mapping) or index (sequence)."
    assert korvel.YamlDocument.__exit__.__doc__ is None


def test_class_is_final_and_not_constructible():
    with pytest.raises(TypeError, match="cannot create 'korvel.YamlDocument' instances"):
        korvel.YamlDocument()
    with pytest.raises(TypeError):
        type("Sub", (korvel.YamlDocument,), {})
    assert korvel.YamlDocument.__module__ == "korvel"


# ---------------------------------------------------------------------------
# State and text


@pytest.mark.parametrize("text, kind", [
    ("a: 1", "mapping"), ("- 1", "sequence"), ("x", "scalar"), ("", "null"),
    ("~", "scalar"), ("&a x", "scalar"), ("{}", "mapping"),
])
def test_root_type(text, kind):
    assert korvel.parse(text).root_type() == kind


def test_render_differs_from_preserved_source():
    doc = korvel.parse(COMMENTED)
    rendered = doc.to_yaml()
    assert rendered != COMMENTED
    assert str(doc) == rendered
    assert repr(doc) == "YamlDocument(" + rendered + ")"
    assert korvel.safe_load(rendered) == korvel.safe_load(COMMENTED)
    assert doc.source() == COMMENTED  # rendering does not touch the source
    doc.flush_source()
    assert doc.source() == COMMENTED  # clean: nothing to flush
    assert doc._revision() == 0


def test_to_dict_uses_schema_and_resolves_aliases():
    text = "a: &x [1, yes]\nb: *x\n"
    assert korvel.parse(text).to_dict() == korvel.safe_load(text)
    assert korvel.parse(text, schema="yaml1.1").to_dict() == \
        korvel.safe_load(text, schema="yaml1.1")


@pytest.mark.parametrize("text, indent", [
    ("a: 1", 2), ("a: 1", 0), ("- [1, 2]\n- {b: ~}", 4), ("x", 2), ("", 2),
])
def test_to_json_is_json_dumps_of_to_dict(text, indent):
    doc = korvel.parse(text)
    assert doc.to_json(indent=indent) == json.dumps(doc.to_dict(), indent=indent)
    assert doc.to_json() == json.dumps(doc.to_dict(), indent=2)


def test_to_json_errors_propagate():
    doc = korvel.parse("a: .nan\n")
    assert "NaN" in doc.to_json()
    with pytest.raises(OverflowError):
        doc.to_json(indent=-1)


def test_to_yaml_with_options():
    assert korvel.parse("a: 1").to_yaml_with_options(
        explicit_start=True, explicit_end=True) == "---\na: 1\n...\n"
    nested = korvel.parse("a:\n  b: 1\n")
    assert nested.to_yaml_with_options(indent_size=4) == "a:\n    b: 1\n"
    assert nested.to_yaml_with_options(indent_size=4, indent_mapping=2) == "a:\n  b: 1\n"
    assert korvel.parse("b: 1\na: 2\n").to_yaml_with_options(sort_keys=True) == "a: 2\nb: 1\n"
    assert nested.to_yaml_with_options() == nested.to_yaml()
    with pytest.raises(korvel.YamlMaxDepthError, match=r"^Maximum YAML depth exceeded \(max=1\)$"):
        korvel.parse("a: {b: 1}").to_yaml_with_options(max_depth=1)


@pytest.mark.parametrize("kwargs, exc", [
    ({"indent_size": -1}, OverflowError),
    ({"width": "80"}, TypeError),
    ({"sort_keys": 1}, TypeError),
    ({"indent_size": None}, TypeError),
    ({"unknown": 1}, TypeError),
])
def test_to_yaml_with_options_argument_errors(kwargs, exc):
    with pytest.raises(exc):
        korvel.parse("a: 1").to_yaml_with_options(**kwargs)


def test_too_deep_document_falls_back_in_str_and_repr():
    deep = "[" * 1100 + "]" * 1100
    doc = korvel.parse(deep, max_depth=2000)
    with pytest.raises(korvel.YamlMaxDepthError, match=r"\(max=1000\)"):
        doc.to_yaml()
    assert str(doc) == "YamlDocument(error)"
    assert repr(doc) == "YamlDocument()"
    assert doc.source() == deep  # the source is untouched by render failures


# ---------------------------------------------------------------------------
# reparse


def test_reparse_changes_schema_and_merge_resolution():
    doc = korvel.parse("a: yes\nb: &b {x: 1}\nc:\n  <<: *b\n", resolve_merges=False)
    assert doc.to_dict()["a"] == "yes"
    doc.reparse(schema="yaml1.1")
    assert doc.to_dict()["a"] is True
    assert doc._copy_path(["c"]) == {"x": 1}
    doc.reparse(resolve_merges=False)
    assert doc.to_dict()["a"] == "yes"
    assert "<<" in doc._copy_path(["c"])
    assert doc._revision() == 0


def test_reparse_keeps_each_stream_document():
    docs = korvel.parse_all_docs("a: 1\n---\nb: 2\n")
    for doc in docs:
        before = doc.to_dict()
        doc.reparse()
        assert doc.to_dict() == before


@pytest.mark.parametrize("kwargs, exc, message", [
    ({"schema": "nope"}, korvel.YamlTypeError, "Unsupported schema 'nope'"),
    ({"schema": 1}, TypeError, "argument 'schema' must be str"),
    ({"resolve_merges": None}, TypeError, "argument 'resolve_merges' must be bool"),
])
def test_reparse_argument_failures_change_nothing(kwargs, exc, message):
    doc = korvel.parse("a: yes\n", schema="yaml1.1")
    with pytest.raises(exc, match=message):
        doc.reparse(**kwargs)
    assert doc.to_dict() == {"a": True}


def test_reparse_refuses_duplicates_whatever_the_parse_allowed():
    doc = korvel.parse("a: 1\na: 2\n", allow_duplicate_keys=True)
    with pytest.raises(korvel.YamlDuplicateKeyError):
        doc.reparse()
    assert doc.to_dict() == {"a": 2}


def test_reparse_uses_a_fixed_depth_limit():
    deep = "[" * 1001 + "]" * 1001
    doc = korvel.parse(deep, max_depth=2000)
    with pytest.raises(korvel.YamlMaxDepthError, match=r"\(max=1000\)"):
        doc.reparse()


# ---------------------------------------------------------------------------
# Transactions


def test_transaction_returns_the_document_and_keeps_state_on_clean_exit():
    doc = korvel.parse(COMMENTED)
    with doc as inside:
        assert inside is doc
        doc.reparse(schema="failsafe")
    assert doc.to_dict()["a"] == "1"


def test_rollback_restores_the_tree_but_not_the_schema():
    doc = korvel.parse("a: 1\nb: &b {x: 1}\nc:\n  <<: *b\n", resolve_merges=False)
    with pytest.raises(KeyError):
        with doc:
            doc.reparse(schema="failsafe")  # merges resolved in the new tree
            assert doc._copy_path(["c"]) == {"x": 1}
            raise KeyError("boom")
    assert "<<" in doc._copy_path(["c"])  # the tree came back
    assert doc.to_dict()["a"] == "1"  # the schema did not
    assert doc._revision() == 0
    assert doc.source() == "a: 1\nb: &b {x: 1}\nc:\n  <<: *b\n"


def test_nested_scopes_roll_back_only_the_inner_one():
    doc = korvel.parse("b: &b {x: 1}\nc:\n  <<: *b\n", resolve_merges=False)
    with doc:
        doc.reparse()  # outer change: merges resolved
        try:
            with doc:
                doc.reparse(resolve_merges=False)
                raise ValueError
        except ValueError:
            pass
        assert "<<" not in doc._copy_path(["c"])
    assert "<<" not in doc._copy_path(["c"])


@pytest.mark.parametrize("args", [(), (None, None, None), (ValueError, ValueError("x"), None)])
def test_exit_without_enter_does_nothing(args):
    doc = korvel.parse("a: 1")
    assert doc.__exit__(*args) is False
    assert doc.to_dict() == {"a": 1}
    assert doc._revision() == 0


def test_exit_examines_only_the_type():
    doc = korvel.parse("b: &b {x: 1}\nc:\n  <<: *b\n", resolve_merges=False)
    doc.__enter__()
    doc.reparse()
    assert doc.__exit__(None, ValueError("ignored"), None) is False
    assert "<<" not in doc._copy_path(["c"])  # committed
    doc.__enter__()
    doc.reparse(resolve_merges=False)
    assert doc.__exit__(exc_type=ValueError) is False
    assert "<<" not in doc._copy_path(["c"])  # rolled back
