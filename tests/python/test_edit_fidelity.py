"""Fidelity of spliced edits on a stream of Kubernetes-like manifests: one
value set changes one line, one pair deleted removes its lines and the
comments directly above, and nothing else moves."""

import difflib
import importlib.util
import pathlib
import random

import pytest

import korvel

MAKE_CORPUS = pathlib.Path(__file__).resolve().parents[2] / "bench" / "make_corpus.py"


@pytest.fixture(scope="module")
def stream():
    spec = importlib.util.spec_from_file_location("make_corpus", MAKE_CORPUS)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    rng = random.Random(7)
    return "".join(module.manifest(rng, i) for i in range(40))


def changed_lines(before, after):
    ops = difflib.SequenceMatcher(None, before.splitlines(True), after.splitlines(True),
                                  autojunk=False).get_opcodes()
    return [op for op in ops if op[0] != "equal"]


# (edit, check of the diff opcodes)
EDITS = [
    ("replicas", lambda d: d._set_path(["spec", "replicas"], 42)),
    ("name", lambda d: d._set_path(["metadata", "name"], "renamed")),
    ("image", lambda d: d._set_path(
        ["spec", "template", "spec", "containers", 0, "image"], "img:2")),
    # a flow mapping is replaced whole, and stays on its one line
    ("limits", lambda d: d._set_path(
        ["spec", "template", "spec", "containers", -1, "resources", "limits"],
        {"cpu": "1", "memory": "2Gi"})),
]


@pytest.mark.parametrize("name, edit", EDITS)
def test_setting_one_value_changes_exactly_one_line(stream, name, edit):
    docs = korvel.parse_all_docs(stream)
    for index in range(0, len(docs), 7):
        doc = korvel.parse_all_docs(stream)[index]
        edit(doc)
        after = doc.source()
        ops = changed_lines(stream, after)
        assert len(ops) == 1 and ops[0][0] == "replace", ops
        _, i1, i2, j1, j2 = ops[0]
        assert (i2 - i1, j2 - j1) == (1, 1), (name, ops)
        assert korvel.parse_all_docs(after)[index].to_dict() == doc.to_dict()


# (path, the lines it owns in the text, counted from the key's line, and the
#  full-line comments directly above it)
DELETES = [
    (["metadata", "annotations"], 2, 0),
    (["spec", "template", "spec", "containers", 0, "args"], 1, 1),
    (["metadata", "labels", "tier"], 1, 0),
]


@pytest.mark.parametrize("path, own_lines, comments", DELETES)
def test_deleting_a_pair_removes_exactly_its_lines(stream, path, own_lines, comments):
    for index in range(0, 40, 9):
        doc = korvel.parse_all_docs(stream)[index]
        doc._delete_path(path)
        after = doc.source()
        ops = changed_lines(stream, after)
        assert len(ops) == 1 and ops[0][0] == "delete", ops
        _, i1, i2, _, _ = ops[0]
        removed = stream.splitlines(True)[i1:i2]
        assert len(removed) == own_lines + comments
        assert all(line.lstrip().startswith("#") for line in removed[:comments])
        assert removed[comments].lstrip().startswith(path[-1] + ":")
        assert korvel.parse_all_docs(after)[index].to_dict() == doc.to_dict()
