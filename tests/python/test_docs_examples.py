"""Every ```python block of docs/*.md and README.md runs as a test, so the
documentation cannot drift from what the library does.

How a page is read:
- Each ```python block is one test item, named `<file>:<line of the fence>`.
  Blocks of one page share one namespace and run in page order, so a block
  may use what an earlier one defined; running one item alone first runs the
  blocks before it. `assert` lines inside a block state the results the text
  shows.
- A page runs in a temporary directory of its own (the working directory
  while its blocks run), so examples may read and write relative paths.
- `<!-- setup:` ... `-->` (an HTML comment, invisible on the page) holds
  Python code that runs, in page order, before the next block: the place to
  create the files an example reads, or names the text leaves implied.
- `<!-- skip-example -->` on the line before a fence (blank lines between
  are allowed) turns the next block into a skipped item: for code that cannot
  run here (a `...` placeholder, a file of the reader's own).
Blocks in other languages (```sh, ```yaml, ```text) are never run.

A page's process-wide changes are undone when its last block has run (or one
failed): the tag handlers and type plugins it registered and the environment
variables it set. The message language is reset after every block by the
suite's own fixture, so a block that changes it also uses it.
"""
import os
import pathlib
import re

import pytest

import korvel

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
                marks = [pytest.mark.skip(reason="marked skip-example")] if block.skip else []
                yield pytest.param(path, index, id=f"{name}:{block.line}", marks=marks)


class PageRun:
    """One page's namespace, its directory and how far it has run."""

    def __init__(self, path, directory):
        self.path = path
        self.blocks = read_page(path)
        self.directory = directory
        self.namespace = {"__name__": f"docs_{path.stem.replace('-', '_')}"}
        self.done = 0
        self.failed_at = None
        self.environment = dict(os.environ)

    def run_through(self, index):
        name = self.path.relative_to(ROOT).as_posix()
        while self.done <= index:
            block = self.blocks[self.done]
            if self.failed_at is not None:
                pytest.fail(f"an earlier block of {name} failed (line {self.failed_at})")
            self.done += 1
            if block.skip:
                continue
            # Padding puts the code at its own line numbers in tracebacks.
            padding = "\n" * (block.first_code_line - 1)
            code = compile(padding + block.code, str(self.path), "exec")
            try:
                exec(code, self.namespace)
            except BaseException:
                self.failed_at = block.line
                raise

    @property
    def finished(self):
        return self.done == len(self.blocks) or not any(
            b.kind == "example" and not b.skip for b in self.blocks[self.done:])

    def undo_process_changes(self):
        korvel.clear_tag_handlers()
        korvel.clear_type_handlers()
        os.environ.clear()
        os.environ.update(self.environment)


_runs = {}


@pytest.fixture(scope="module", autouse=True)
def undo_unfinished_pages():
    """A page left half run (one item selected, or a failure) is undone too."""
    yield
    for run in _runs.values():
        run.undo_process_changes()


@pytest.mark.parametrize("path, index", list(collect()))
def test_example(path, index, tmp_path_factory, monkeypatch):
    run = _runs.get(path)
    if run is None:
        run = _runs[path] = PageRun(path, tmp_path_factory.mktemp(path.stem))
    monkeypatch.chdir(run.directory)
    try:
        run.run_through(index)
    finally:
        if run.finished or run.failed_at is not None:
            run.undo_process_changes()
