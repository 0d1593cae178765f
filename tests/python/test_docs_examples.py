"""Every ```python block of docs/*.md and README.md runs as a test, so the
documentation cannot drift from what the library does.

How a page is read:
- Each ```python block is one test item, named `<file>:<line of the fence>`.
  Blocks of one page share one namespace and run in page order, so a block
  may use what an earlier one defined; running one item alone first runs the
  blocks before it. `assert` lines inside a block state the results the text
  shows.
- A page runs in an interpreter of its own (a child process), in a
  temporary directory of its own, so examples may read and write relative
  paths, and what they change process-wide (registered schemas, handlers
  and plugins, the message language, environment variables) stays there.
- `<!-- setup:` ... `-->` (an HTML comment, invisible on the page) holds
  Python code that runs, in page order, before the next block: the place to
  create the files an example reads, or names the text leaves implied.
- `<!-- skip-example -->` on the line before a fence (blank lines between
  are allowed) turns the next block into a skipped item: for code that cannot
  run here (a file of the reader's own, an API not built yet).
Blocks in other languages (```sh, ```yaml, ```text) are never run.
"""
import json
import pathlib
import re
import select
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGES = sorted((ROOT / "docs").glob("*.md")) + [ROOT / "README.md"]

FENCE = re.compile(r"^(`{3,})\s*([\w+-]*)\s*$")
SKIP_MARK = "<!-- skip-example -->"
SETUP_OPEN = "<!-- setup:"


class Block:
    def __init__(self, line, code, kind, skip=False):
        self.line = line  # 1-based line of the opening fence or comment
        # A fence's code starts on the line after it, a setup's on its own.
        self.first_code_line = line + 1 if kind == "example" else line
        self.code = code
        self.kind = kind  # "example" or "setup"
        self.skip = skip


def read_page(path):
    """The page's python examples and hidden setup code, in page order."""
    lines = path.read_text(encoding="utf-8").splitlines()
    blocks = []
    pending_skip = False
    i = 0
    while i < len(lines):
        stripped = lines[i].strip()
        fence = FENCE.match(stripped)
        if stripped == SKIP_MARK:
            pending_skip = True
        elif stripped.startswith(SETUP_OPEN):
            start = i
            body = [stripped[len(SETUP_OPEN):]]
            while "-->" not in body[-1]:
                i += 1
                if i == len(lines):
                    raise ValueError(f"{path}:{start + 1}: a setup comment without its -->")
                body.append(lines[i])
            body[-1] = body[-1][: body[-1].index("-->")]
            blocks.append(Block(start + 1, "\n".join(body), "setup"))
        elif fence:
            start, marker, language = i, fence.group(1), fence.group(2)
            i += 1
            body = []
            while i < len(lines) and lines[i].strip() != marker:
                body.append(lines[i])
                i += 1
            if language == "python":
                blocks.append(Block(start + 1, "\n".join(body), "example", pending_skip))
            pending_skip = False
        elif stripped:
            pending_skip = False
        i += 1
    return blocks


def collect():
    for path in PAGES:
        if not path.exists():
            continue
        name = path.relative_to(ROOT).as_posix()
        for index, block in enumerate(read_page(path)):
            if block.kind == "example":
                reason = f"{name}:{block.line} is marked skip-example"
                marks = [pytest.mark.skip(reason=reason)] if block.skip else []
                yield pytest.param(path, index, id=f"{name}:{block.line}", marks=marks)


# The child interpreter of one page: reads one JSON request per line (code,
# file name, first line), runs it in the page's namespace and answers on the
# original standard output with one JSON line. The examples' own output goes
# to standard error, so a print() cannot break the exchange.
WORKER = r"""
import json, os, sys, traceback
channel = os.fdopen(os.dup(1), "w")
os.dup2(2, 1)
sys.stdout = sys.stderr
namespace = {"__name__": sys.argv[1]}
for request in sys.stdin:
    block = json.loads(request)
    padding = "\n" * (block["first_line"] - 1)  # tracebacks show the page's lines
    try:
        exec(compile(padding + block["code"], block["file"], "exec"), namespace)
        answer = {"ok": True}
    except BaseException:
        answer = {"ok": False, "error": traceback.format_exc()}
    channel.write(json.dumps(answer) + "\n")
    channel.flush()
"""
BLOCK_SECONDS = 120


class PageRun:
    """One page's child interpreter, in a directory of its own, and how far
    the page has run in it. A child per page keeps what examples change
    process-wide (registries, language, environment) away from other pages
    and from the rest of the suite."""

    def __init__(self, path, directory):
        self.path = path
        self.name = path.relative_to(ROOT).as_posix()
        self.blocks = read_page(path)
        self.done = 0
        self.failed_at = None
        self.child = subprocess.Popen(
            [sys.executable, "-c", WORKER, f"docs_{path.stem.replace('-', '_')}"],
            cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def run_block(self, block):
        request = {"code": block.code, "file": str(self.path),
                   "first_line": block.first_code_line}
        self.child.stdin.write(json.dumps(request) + "\n")
        self.child.stdin.flush()
        ready, _, _ = select.select([self.child.stdout], [], [], BLOCK_SECONDS)
        if not ready:
            self.close()
            return f"no answer in {BLOCK_SECONDS} s"
        line = self.child.stdout.readline()
        if not line:
            return f"the interpreter ended (status {self.child.wait()})"
        answer = json.loads(line)
        return None if answer["ok"] else answer["error"]

    def run_through(self, index):
        while self.done <= index:
            block = self.blocks[self.done]
            if self.failed_at is not None:
                pytest.fail(f"an earlier block of {self.name} failed (line {self.failed_at})",
                            pytrace=False)
            self.done += 1
            if block.skip:
                continue
            error = self.run_block(block)
            if error is not None:
                self.failed_at = block.line
                what = "setup comment" if block.kind == "setup" else "example"
                pytest.fail(f"{self.name}:{block.line}: the {what} failed\n{error}",
                            pytrace=False)

    def close(self):
        if self.child.poll() is None:
            self.child.stdin.close()
            try:
                self.child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.child.kill()
                self.child.wait()
        self.child.stdout.close()


_runs = {}


@pytest.fixture(scope="module", autouse=True)
def close_pages():
    yield
    for run in _runs.values():
        run.close()


@pytest.mark.parametrize("path, index", list(collect()))
def test_example(path, index, tmp_path_factory):
    run = _runs.get(path)
    if run is None:
        run = _runs[path] = PageRun(path, tmp_path_factory.mktemp(path.stem))
    run.run_through(index)
