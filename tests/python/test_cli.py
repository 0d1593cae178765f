"""The korvel command, run as a user runs it: `python -m korvel` in a child
process, on files."""
import json
import os
import subprocess
import sys

import pytest

CONFIG = """\
# Service settings
server:
  host: localhost   # where it listens
  port: 8080
metadata:
  labels:
    app.kubernetes.io/name: web
steps:
  - uses: actions/checkout@v4
  - run: make   # build
"""


def korvel(*args, stdin=None):
    return subprocess.run([sys.executable, "-m", "korvel", *map(str, args)], input=stdin,
                          capture_output=True, text=True)


@pytest.fixture
def config(tmp_path):
    path = tmp_path / "config.yaml"
    path.write_text(CONFIG, encoding="utf-8")
    return path


@pytest.mark.parametrize("path, expected", [
    ("server.port", "8080\n"),
    ("server.host", "localhost\n"),
    ('metadata.labels."app.kubernetes.io/name"', "web\n"),
    ("steps[0].uses", "actions/checkout@v4\n"),
    ("steps[-1]", "run: make\n"),
])
def test_get(config, path, expected):
    out = korvel("get", config, path)
    assert (out.returncode, out.stdout) == (0, expected), out.stderr


def test_get_json_and_stdin(config):
    assert json.loads(korvel("get", config, "server", "--json").stdout) == {
        "host": "localhost", "port": 8080}
    assert korvel("get", "-", "a.b", stdin="a: {b: [1, 2]}\n").stdout == "- 1\n- 2\n"
    assert korvel("get", "-", "x", "--doc", "1", stdin="x: 1\n---\nx: 2\n").stdout == "2\n"


@pytest.mark.parametrize("args, changed_line", [
    (("set", "server.port", "9090"), "  port: 9090\n"),
    (("set", "server.port", "'9090'"), '  port: "9090"\n'),
    (("set", "steps[1].run", "[make, test]"), None),
    (("delete", "server.host"), None),
])
def test_edits_keep_every_other_line(config, args, changed_line):
    out = korvel(args[0], config, *args[1:])
    assert out.returncode == 0, out.stderr
    before, after = CONFIG.splitlines(keepends=True), out.stdout.splitlines(keepends=True)
    # the comments and the untouched lines are there byte for byte
    untouched = [line for line in before if "port" not in line and "host" not in line
                 and "run" not in line]
    assert all(line in after for line in untouched), out.stdout
    if changed_line:
        assert changed_line in after
    assert config.read_text(encoding="utf-8") == CONFIG  # stdout only


def test_in_place(config):
    os.chmod(config, 0o640)
    out = korvel("set", "-i", config, "server.port", "9090")
    assert (out.returncode, out.stdout) == (0, "")
    assert config.read_text(encoding="utf-8") == CONFIG.replace("port: 8080", "port: 9090")
    assert os.stat(config).st_mode & 0o777 == 0o640
    assert sorted(p.name for p in config.parent.iterdir()) == ["config.yaml"]


def test_in_place_failure_leaves_the_file(tmp_path, config):
    # A folder that is a regular file: no temporary file can be made there
    # (tests run as root, so permissions would not stop it).
    link = tmp_path / "link.yaml"
    blocker = tmp_path / "blocker"
    blocker.write_text("x")
    link.symlink_to(blocker / "config.yaml")
    out = korvel("set", "-i", link, "a", "1")
    assert out.returncode == 1
    assert len(out.stderr.strip().splitlines()) == 1
    out = korvel("delete", "-i", config, "nosuch.key")
    assert out.returncode == 1 and len(out.stderr.strip().splitlines()) == 1
    assert config.read_text(encoding="utf-8") == CONFIG


def test_errors_name_file_line_and_column(tmp_path):
    bad = tmp_path / "bad.yaml"
    bad.write_text("a: 1\nb: [1, 2\n", encoding="utf-8")
    out = korvel("get", bad, "a")
    assert out.returncode == 1
    line = out.stderr.strip()
    assert line.startswith(f"{bad}:3:1: ") and "\n" not in line
    out = korvel("get", tmp_path / "missing.yaml", "a")
    assert out.returncode == 1 and str(tmp_path / "missing.yaml") in out.stderr


def test_fmt(tmp_path):
    path = tmp_path / "messy.yaml"
    path.write_text("# top\nb:    1   # note\na: [1,2]\n", encoding="utf-8")
    out = korvel("fmt", path, "--sort-keys", "--indent", "4")
    assert out.returncode == 0, out.stderr
    assert "# top" in out.stdout and "# note" in out.stdout
    assert out.stdout.index("a:") < out.stdout.index("b:")
    assert korvel("fmt", path, "--check").returncode == 1
    tidy = tmp_path / "tidy.yaml"
    tidy.write_text(korvel("fmt", path).stdout, encoding="utf-8")
    assert korvel("fmt", tidy, "--check").returncode == 0


def test_conversions_and_events(tmp_path, config):
    assert json.loads(korvel("to-json", config).stdout)["server"]["port"] == 8080
    assert json.loads(korvel("to-json", "-", stdin="a: 1\n---\nb: 2\n").stdout) == [
        {"a": 1}, {"b": 2}]
    data = tmp_path / "data.json"
    data.write_text('{"a": [1, "x"]}', encoding="utf-8")
    assert korvel("from-json", data).stdout == "a:\n  - 1\n  - x\n"
    events = [json.loads(line) for line in korvel("events", "-", stdin="a: 1\n").stdout.split(
        "\n") if line]
    assert [e["type"] for e in events][:3] == ["stream_start", "document_start", "mapping_start"]


def test_validate(tmp_path, config):
    schema = tmp_path / "schema.yaml"
    schema.write_text("extends: core\nvalidate:\n  - {path: $.server.port, type: str}\n",
                      encoding="utf-8")
    out = korvel("validate", config, "--schema", schema)
    assert out.returncode == 1
    assert out.stderr.strip() == f"{config}: 4:9: expected str but got Int(8080)"
    schema.write_text("extends: core\nvalidate:\n  - {path: $.server.port, type: int}\n",
                      encoding="utf-8")
    assert korvel("validate", config, "--schema", schema).returncode == 0


@pytest.mark.parametrize("command", [
    [], ["get"], ["set"], ["delete"], ["fmt"], ["to-json"], ["from-json"], ["events"],
    ["validate"]])
def test_help(command):
    out = korvel(*command, "--help")
    assert out.returncode == 0 and "usage: korvel" in out.stdout
    if command:
        assert "example: korvel" in out.stdout


def test_usage_errors_exit_2():
    assert korvel().returncode == 2
    assert korvel("get", "x.yaml").returncode == 2
    assert korvel("nosuch").returncode == 2
