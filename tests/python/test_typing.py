"""The type stubs against the built module (mypy.stubtest, plus what stubtest
leaves out), the typed example under `mypy --strict` and run for real, and
calls the stubs must refuse.

mypy runs in a subprocess of this interpreter from an empty folder, so it
sees the installed package (its .pyi files and py.typed), not the sources.
"""

import ast
import inspect
import io
import pathlib
import re
import subprocess
import sys

import pytest

import korvel

pytest.importorskip("mypy", reason="mypy is not installed for this interpreter")

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "typed_usage.py"
MISUSE = ROOT / "tests" / "typing" / "misuse.py"
ALLOWLIST = ROOT / "tests" / "typing" / "stubtest-allowlist.txt"
STUB = pathlib.Path(korvel.__file__).with_name("_core.pyi")


def run_module(args, cwd):
    return subprocess.run([sys.executable, "-m", *args], cwd=cwd, capture_output=True, text=True,
                          timeout=600)


def stub_classes():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def stub_alias_strings(name):
    """Every string literal in the stub's type alias `name` (its Literal values)."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    for node in tree.body:
        if isinstance(node, ast.AnnAssign) and getattr(node.target, "id", None) == name:
            return {c.value for c in ast.walk(node.value)
                    if isinstance(c, ast.Constant) and isinstance(c.value, str)}
    raise AssertionError(f"no alias {name} in {STUB}")


# ---- the stubs and the module ----------------------------------------------------

def test_stubtest_finds_no_difference(tmp_path):
    result = run_module(["mypy.stubtest", "korvel", "--allowlist", str(ALLOWLIST)], tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_stub_classes_have_the_runtime_base_classes():
    # stubtest compares members and signatures, not base classes.
    compared = 0
    for name, node in stub_classes().items():
        runtime = getattr(korvel, name, None)
        if runtime is None:
            continue  # the annotation-only classes, checked below
        stub_bases = [ast.unparse(base) for base in node.bases] or ["object"]
        assert stub_bases == [base.__name__ for base in runtime.__bases__], name
        compared += 1
    assert compared == sum(isinstance(getattr(korvel, n), type) for n in korvel.__all__)


# Classes whose instances the module returns without exporting the class: the
# stubs declare them for annotations only, so stubtest cannot reach them.
HANDED_OUT = {
    "YamlStream": lambda: korvel.YAML().load_stream(io.StringIO("a: 1\n")),
    "DocumentIterator": lambda: korvel.safe_load_iter(io.StringIO("a: 1\n")),
}


@pytest.mark.parametrize("name", sorted(HANDED_OUT))
def test_annotation_only_classes_match_the_objects_handed_out(name):
    runtime = type(HANDED_OUT[name]())
    assert runtime.__name__ == name and not hasattr(korvel, name)
    stub_methods = {f.name: f for f in stub_classes()[name].body
                    if isinstance(f, ast.FunctionDef)}
    public = {m for m in vars(runtime) if not m.startswith("_")}
    assert public <= stub_methods.keys()
    for method, definition in stub_methods.items():
        arguments = definition.args
        stub_params = [a.arg for a in arguments.posonlyargs + arguments.args]
        runtime_params = list(inspect.signature(getattr(runtime, method)).parameters)
        assert stub_params == runtime_params, method


def test_event_record_type_matches_the_records():
    text = "# top\na: &x [b, 'q']\nc: *x  # inline\n---\nd: |\n  text\n"
    records = list(korvel.parse_stream(text))
    node = stub_classes()["EventRecord"]
    fields = [s.target.id for s in node.body if isinstance(s, ast.AnnAssign)]
    assert all(list(record) == fields for record in records)
    # The sample holds every kind of event.
    assert {r["type"] for r in records} == stub_alias_strings("_EventType")
    styles = stub_alias_strings("_ScalarStyle") | {"inline", "standalone"}
    assert {r["style"] for r in records} - {None} <= styles


# ---- mypy --strict on the example and on the misuse snippet ----------------------

@pytest.fixture(scope="module")
def mypy_errors(tmp_path_factory):
    """mypy --strict over both files: {file name: {line: {error codes}}}."""
    cwd = tmp_path_factory.mktemp("mypy")
    result = run_module(["mypy", "--strict", "--cache-dir", str(cwd / "cache"),
                         str(EXAMPLE), str(MISUSE)], cwd)
    # 1: errors found (the misuse snippet has them); anything else is a crash
    # or a usage error.
    assert result.returncode == 1, result.stdout + result.stderr
    errors = {}
    for line in result.stdout.splitlines():
        found = re.match(r"(.+?):(\d+): error: .*\[([a-z-]+)\]$", line)
        if found:
            lines = errors.setdefault(pathlib.Path(found[1]).name, {})
            lines.setdefault(int(found[2]), set()).add(found[3])
    return errors, result.stdout


def test_typed_example_passes_mypy_strict(mypy_errors):
    errors, output = mypy_errors
    assert EXAMPLE.name not in errors, output


def test_misuse_is_refused_line_by_line(mypy_errors):
    errors, output = mypy_errors
    expected = {}
    for number, line in enumerate(MISUSE.read_text(encoding="utf-8").splitlines(), 1):
        marker = re.search(r"# expect: ([a-z-]+)$", line)
        if marker:
            expected[number] = marker[1]
    assert expected
    found = errors.get(MISUSE.name, {})
    assert sorted(found) == sorted(expected), output
    for number, code in expected.items():
        assert code in found[number], f"line {number}: {found[number]}\n{output}"


@pytest.mark.skipif(not hasattr(korvel.YamlParseError, "lineno"),
                    reason="this build's YamlParseError has no position attributes")
def test_typed_example_runs():
    result = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    out = result.stdout
    # The edit changed the port and kept the comment on the line next to it.
    assert "  name: web        # public name\n  port: 9090\n" in out
    assert "name is 'web' (plain), comment 'public name'" in out
    assert "scalars: a, x, y" in out
    assert "---\nid: 1\n---\nid: 2\n" in out
    # «  name: 'web» on line 2: the quote opens at column 9 counted from 1.
    assert "unclosed quote fails at (line, column): (2, 9)" in out
