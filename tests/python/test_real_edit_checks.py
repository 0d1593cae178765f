"""The judgements of real_edit_checks.py on texts made by hand: which changes
count as an exact value edit or a pure insertion and which do not, and which
edited texts have lost or changed data. These keep the instrument honest,
apart from what korvel does to real files."""

import pytest

from real_edit_checks import (comment_lines_lost, data_problem, insertion_inexactness,
                              value_edit_inexactness)

NEW = "korvel-edit"

# (before, after, the old value)
EXACT_VALUE_EDITS = [
    ("a: 1\nb: x  # c\n", "a: 1\nb: korvel-edit  # c\n", "x"),
    ('a: "x"\n', 'a: "korvel-edit"\n', "x"),
    ("a:\nb: 1\n", "a: korvel-edit\nb: 1\n", None),
    ("a: [x, y]\n", "a: [x, korvel-edit]\n", "y"),
    ("a:\n  x\nb: 1\n", "a:\n  korvel-edit\nb: 1\n", "x"),
    ("a: one\n  two\nb: 1\n", "a: korvel-edit\nb: 1\n", "one two"),
    # a block scalar becomes one line, keeps its style, or keeps its header
    ("a: |\n  one\n  two\nb: 1\n", "a: korvel-edit\nb: 1\n", "one\ntwo\n"),
    ("a: |\n  one\n  two\nb: 1\n", "a: |-\n  korvel-edit\nb: 1\n", "one\ntwo\n"),
    ("a: >-\n  one\n  two\nb: 1\n", "a: >-\n  korvel-edit\nb: 1\n", "one two"),
    ("- !t |\n  x\n", "- !t |-\n  korvel-edit\n", "x\n"),
    # keep chomping: the trailing empty line is the value's own
    ("a: |+\n  x\n\nb: 1\n", "a: korvel-edit\nb: 1\n", "x\n\n"),
    # block content lines that start with '#' are the value's, not comments
    ("a: |\n  # x\nb: 1\n", "a: korvel-edit\nb: 1\n", "# x\n"),
    ("a: 1\r\nb: 2\r\n", "a: 1\r\nb: korvel-edit\r\n", 2),
    ("\ufeffa: 1\n", "\ufeffa: korvel-edit\n", 1),
    # a key that a merge gives is overridden by a key of its own
    ("b: &b {x: 1}\nm:\n  <<: *b\n", "b: &b {x: 1}\nm:\n  <<: *b\n  x: korvel-edit\n", 1),
]

# (before, after, the old value, what the judgement says)
INEXACT_VALUE_EDITS = [
    ("a: x\n", "a: x\n", "x", "nothing changed"),
    ("a: x # c\n", "a: korvel-edit  # c\n", "x", "text after the value"),
    ("k:\n- x\n- y\n", "k:\n  - korvel-edit\n  - y\n", "x", "text before the value"),
    ("a: 1\r\nb: 2\r\n", "a: 1\nb: korvel-edit\n", 2, "text before the value"),
    ("\ufeffa: 1\n", "a: korvel-edit\n", 1, "text before the value"),
    ("a: x\nb: 1\n", "a: korvel-edit\n", "x", "more than the old value"),
    ("a: x\n", "a: korvel-edit\n", "y", "more than the old value"),
    ("a: x\n# note\nb: 1\n", "a: korvel-edit\nb: 1\n", "x", "comment line"),
    ("a: |\n  x\n# note\nb: 1\n", "a: korvel-edit\nb: 1\n", "x\n", "comment line"),
    ("a:\n  - x\n\nb: 1\n", "a:\n  - korvel-edit\nb: 1\n", "x", "blank line"),
    ("a: x\nb: 1\n", "a: x\nb: 1\nc: korvel-edit\n", "x", "added, none replaced"),
    ("a: x\nb: y\n", "a: korvel-edit\nb: korvel-edit\n", "x", "once"),
    ("a: x\n", "a: korvel-edit\n  korvel-edit\n", "x", "once"),
]


@pytest.mark.parametrize("before, after, old", EXACT_VALUE_EDITS)
def test_value_edits_judged_exact(before, after, old):
    assert value_edit_inexactness(before, after, old, NEW) == ""


@pytest.mark.parametrize("before, after, old, why", INEXACT_VALUE_EDITS)
def test_value_edits_judged_inexact(before, after, old, why):
    assert why in value_edit_inexactness(before, after, old, NEW)


TWO_KEYS = r"[ \t]*k[12]: v\r?\n"

# (before, after, "" when exact or what the judgement says)
INSERTIONS = [
    ("a:\n  x: 1\nb: 2\n", "a:\n  x: 1\n  k1: v\n  k2: v\nb: 2\n", ""),
    ("a: 1", "a: 1\nk1: v\nk2: v", ""),
    ("a: 1\r\n", "a: 1\r\nk1: v\r\nk2: v\r\n", ""),
    ("a: 1\r\n", "a: 1\r\nk1: v\nk2: v\n", "do not end as the file's lines"),
    ("a:\n  x: 1\n\nb: 2\n", "a:\n  x: 1\n  k1: v\n  k2: v\nb: 2\n", "not only added"),
    ("a: 1 # c\n", "a: 1  # c\nk1: v\nk2: v\n", "not only added"),
    ("a: 1\n", "a: 1\nk1: v\n", "not the two new ones"),
    ("a: 1\n", "a: 1\nk1: v\n# c\nk2: v\n", "not the two new ones"),
]


@pytest.mark.parametrize("before, after, why", INSERTIONS)
def test_insertions_judged(before, after, why):
    got = insertion_inexactness(before, after, TWO_KEYS)
    assert (why in got) if why else got == ""


@pytest.mark.parametrize("before, after, value_text, lost", [
    ("# a\nx: 1\n# b\n", "x: 2\n# b\n", "", 1),
    ("# a\nx: 1\n", "x: 2\n# a\n", "", 0),
    ("# a\n# a\nx: 1\n", "# a\nx: 2\n", "", 1),
    ("k: |\n  # x\n", "k: y\n", "# x\n", 0),
])
def test_comment_lines_lost(before, after, value_text, lost):
    assert comment_lines_lost(before, after, value_text) == lost


BASELINE = [{"a": 1}, {"b": [1, 2]}]

# (edited stream text, the edited document's data as the tree holds it, the
#  data the edit should leave or None, "" when right or what is wrong)
DATA = [
    ("a: x\n---\nb: [1, 2]\n", {"a": "x"}, {"a": "x"}, ""),
    ("a: x\n---\nb: [1, 2]\n", {"a": "x"}, None, ""),
    ("a: [x\n---\nb: [1, 2]\n", {"a": "x"}, None, "does not load"),
    ("a: x\n", {"a": "x"}, None, "2 documents became 1"),
    ("a: y\n---\nb: [1, 2]\n", {"a": "x"}, None, "other data than the document holds"),
    ("a: x\n---\nb: [1, 2]\n", {"a": "x"}, {"a": "x", "c": 1}, "data before with the edit"),
    ("a: x\n---\nb: [1]\n", {"a": "x"}, None, "document 1 changed"),
    ("a: .nan\n---\nb: [1, 2]\n", {"a": float("nan")}, None, ""),
]


@pytest.mark.parametrize("out, tree_data, expected, why", DATA)
def test_data_problems(out, tree_data, expected, why):
    got = data_problem(out, 0, tree_data, BASELINE, expected)
    assert (why in got) if why else got == ""
