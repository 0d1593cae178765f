"""Edits of real YAML files change only what they edit.

Every file under fixtures/real/ (copied from published packages, listed with
their licences in fixtures/real/ORIGIN.md) goes through the checks of
real_edit_checks.py: one-value edits on a sample of leaves of every document,
two keys inserted into a block mapping and two items appended to a block
sequence, and three edit-and-save rounds. The data of the edited text is always
what the document holds, with the edit applied and the stream's other documents
unchanged; and every edit is exact: only the edited value's lines change, every
other byte (comments, blank lines, line ends, a BOM) stays as it was.

The same checks run over a corpus of a few thousand files from the packages
pinned in bench/real_files.py (downloaded with pip into a cache on first use),
printing shares of exact edits per package:

    python bench/real_files.py [--failures N]
"""

import functools
import pathlib
import re

import pytest

import real_edit_checks as checks

ROOT = pathlib.Path(__file__).resolve().parent / "fixtures" / "real"
FILES = sorted(p for p in ROOT.rglob("*") if p.suffix in (".yaml", ".yml"))
CHECKS = {
    "value": checks.check_value_edits,
    "insert": checks.check_inserts,
    "rounds": checks.check_rounds,
}

by_file = pytest.mark.parametrize(
    "path", FILES, ids=[p.relative_to(ROOT).as_posix() for p in FILES])
by_check = pytest.mark.parametrize("check", list(CHECKS))


@functools.cache
def outcomes(path, check):
    found = CHECKS[check](checks.read_text(path))
    if not found and check == "rounds":
        pytest.skip("no document has three leaves")
    assert found, f"the {check} check found nothing to edit"
    return found


def test_every_fixture_has_its_origin_recorded():
    recorded = set(re.findall(r"^\| `([^`]+)`", (ROOT / "ORIGIN.md").read_text(), re.M))
    assert FILES and recorded == {p.relative_to(ROOT).as_posix() for p in FILES}


@by_check
@by_file
def test_edits_keep_the_data(path, check):
    problems = [o.describe() for o in outcomes(path, check) if not o.data_ok or o.error]
    assert not problems, "\n".join(problems)


@by_check
@by_file
def test_edits_are_exact(path, check):
    inexact = [o.describe() for o in outcomes(path, check) if not o.exact]
    assert not inexact, "\n".join(inexact)
