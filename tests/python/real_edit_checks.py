"""Edit checks for real YAML files, shared by tests/python/test_edit_real_files.py
(over the files in fixtures/real/) and bench/real_files.py (over a corpus of
files taken from published packages).

Each check edits a freshly parsed stream, reads the new text back and judges
two things apart:

- data: the edited text loads to what the document says it holds, the edit
  took place, and the stream's other documents load as before. A data problem
  is always a bug.
- exactness: only the edited value's bytes changed. Every other line is the
  same byte for byte (line ends and a leading BOM included), the edited value
  is the only text that differs on its lines, the value's old text is exactly
  the old value (no neighbouring line or comment went with it), and no comment
  line was lost.

The checks:

- check_value_edits: up to VALUES_PER_DOCUMENT scalar leaves per document,
  spread evenly, each set to EDIT_VALUE on its own fresh parse. The new value
  takes one line, or two when a block scalar keeps its block style (header
  line and content line).
- check_inserts: two new keys set into one block mapping, and two items
  appended to one block sequence; exact when the change is pure insertion of
  two lines.
- check_rounds: three edit-and-save rounds on three leaves of one document;
  each round's change against the previous text is exact as a value edit.

Texts are str decoded from the file's bytes with no line-end translation: read
them with read_text().
"""

import dataclasses
import difflib
import math
import pathlib
import re

import korvel

EDIT_VALUE = "korvel-edit"
ROUND_VALUES = ("korvel-edit-a", "korvel-edit-b", "korvel-edit-c")
NEW_KEYS = ("korvel_new_a", "korvel_new_b")
NEW_VALUE = "v"
VALUES_PER_DOCUMENT = 6

# YAML breaks lines at LF, CRLF and CR only (str.splitlines also breaks at
# form feeds, NEL, U+2028 and others, which are content in YAML).
_LINE = re.compile(r"[^\r\n]*(?:\r\n|\r|\n)|[^\r\n]+\Z")
# An anchor that some alias may share: then an edit also shows through the
# alias, and the strict expectation (one leaf changed) does not hold.
_ANCHOR = re.compile(r"(?:^|[\s\[{,])&[^\s\[\]{},]")
# A block scalar header ending the text before the new value's content line.
_HEADER = r"[|>][0-9+-]*[ \t]*(?:#[^\r\n]*)?(?:\r\n|\r|\n)"
_BLOCK_HEADER = re.compile(r"(?<![^ \t\n])" + _HEADER + r"[ \t]*\Z")
# A line that ends with a block scalar header.
_BLOCK_HEADER_LINE = re.compile(r"(?<![^ \t])" + _HEADER + r"\Z")
# A value's text that is a block scalar (after its tag and anchor, if any).
_BLOCK_FRAGMENT = re.compile(r"\s*(?:[!&][^\s]*\s+)*[|>]")
# A block scalar whose trailing empty lines are content.
_KEEP_CHOMPING = re.compile(r"\s*(?:[!&][^\s]*\s+)*[|>](?:[1-9]?\+|\+[1-9])")


@dataclasses.dataclass
class Outcome:
    """One edit of one check. `exact` and `data_ok` are judged apart; a refused
    edit (YamlEditError) is neither exact nor a data problem."""

    check: str
    document: int
    path: tuple
    exact: bool = False
    data_ok: bool = True
    refused: bool = False
    error: str = ""
    comment_lines_lost: int = 0
    detail: str = ""

    def describe(self):
        where = f"{self.check} doc {self.document} {list(self.path)}"
        if self.error:
            return f"{where}: {self.error}"
        return f"{where}: {self.detail}"


def read_text(path):
    """The file's text as str: UTF-8 decoded from its bytes, a BOM and CR
    line ends kept."""
    return pathlib.Path(path).read_bytes().decode("utf-8")


def split_lines(text):
    """Lines with their line ends, at YAML's line breaks only."""
    return _LINE.findall(text)


# ---------------------------------------------------------------------------
# Data


def same_data(a, b):
    """Equality of loaded data, with NaN equal to itself."""
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same_data(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same_data(x, y) for x, y in zip(a, b))
    return a == b


def value_at(data, path):
    for segment in path:
        data = data[segment]
    return data


def with_value(data, path, value):
    """A copy of `data` with the value at `path` set (a missing last key is
    added), sharing nothing that the change touches."""
    if not path:
        return value
    head, rest = path[0], path[1:]
    if isinstance(data, dict):
        copy = dict(data)
        copy[head] = with_value(data.get(head), rest, value) if rest else value
        return copy
    copy = list(data)
    copy[head] = with_value(data[head], rest, value)
    return copy


def _appended(data, path, values):
    if not path:
        return list(data) + list(values)
    return with_value(data, path, list(value_at(data, path)) + list(values))


def data_problem(out, index, tree_data, baseline, expected):
    """What is wrong with the data of the edited stream text `out`, or ''.

    tree_data: the edited document's to_dict(); baseline: every document's
    data before the edit; expected: the edited document's data as the edit
    should leave it, or None where aliases may show the edit elsewhere."""
    try:
        loaded = korvel.safe_loads(out)
    except Exception as exc:  # noqa: BLE001 - any failure to load is the finding
        return f"edited text does not load: {type(exc).__name__}: {exc}"
    if len(loaded) != len(baseline):
        return f"{len(baseline)} documents became {len(loaded)}"
    if not same_data(loaded[index], tree_data):
        return "edited text loads to other data than the document holds"
    if expected is not None and not same_data(tree_data, expected):
        return "document data differs from the data before with the edit applied"
    for other, data in enumerate(baseline):
        if other != index and not same_data(loaded[other], data):
            return f"document {other} changed"
    return ""


def _has_anchor(text):
    return _ANCHOR.search(text) is not None


# ---------------------------------------------------------------------------
# Text


def _is_comment_line(line):
    return line.lstrip(" \t").startswith("#")


def comment_lines_lost(before, after, value_text=""):
    """How many full-line comments of `before` are missing from `after`
    (counted as a multiset, so a moved comment is not lost). Lines of the old
    value's own text (a block scalar's content may start with '#') are not
    comments."""
    own = {line.strip() for line in value_text.splitlines()}
    gone = {}
    for line in split_lines(before):
        if _is_comment_line(line):
            key = line.strip()
            gone[key] = gone.get(key, 0) + 1
    for line in split_lines(after):
        key = line.strip()
        if key in gone:
            gone[key] -= 1
    return sum(n for key, n in gone.items() if n > 0 and key not in own)


def _changed_hunk(before_lines, after_lines):
    """(first changed line, old lines, new lines) of the one region between
    the common leading and trailing lines."""
    limit = min(len(before_lines), len(after_lines))
    start = 0
    while start < limit and before_lines[start] == after_lines[start]:
        start += 1
    end = 0
    while end < limit - start and before_lines[-1 - end] == after_lines[-1 - end]:
        end += 1
    return (start, before_lines[start:len(before_lines) - end],
            after_lines[start:len(after_lines) - end])


def _first_difference(before, after):
    start, old, new = _changed_hunk(split_lines(before), split_lines(after))
    return (f"line {start + 1}: -{old[:3]!r} +{new[:3]!r}"
            f"{' ...' if len(old) > 3 or len(new) > 3 else ''}")


def _key_column(line):
    """Column of the node a value line belongs to: its key's column, or the
    '-' of a bare sequence item."""
    body = line.lstrip(" -")
    if ": " not in body and not body.rstrip().endswith(":"):
        return max(line.rfind("-", 0, len(line) - len(body)), 0)
    return len(line) - len(body)


_NOT_A_VALUE = object()


def _fragment_value(column, fragment, ends_text=False):
    """The value that `fragment` (a value's text cut out of a line, from
    where the value starts) stands for, or a marker that it stands for none.
    A block scalar cut before its line break gets it back, unless its text
    ends the whole text (then it has the line end it had, or none)."""
    block = _BLOCK_FRAGMENT.match(fragment) is not None
    text = " " * column + "k: " + fragment + ("\n" if block and not ends_text else "")
    try:
        data = korvel.parse(text).to_dict()
        return data["k"] if isinstance(data, dict) and len(data) == 1 else _NOT_A_VALUE
    except Exception:  # noqa: BLE001 - text that is no single value
        return _NOT_A_VALUE


def _comments_inside(fragment):
    """Full-line comments inside a value's old text: lines after its first
    one that start with '#'. In a block scalar only those indented less than
    its first content line are comments (the others are content)."""
    lines = fragment.splitlines()[1:]
    comments = [line for line in lines if _is_comment_line(line)]
    if _BLOCK_FRAGMENT.match(fragment):
        content = next((_indent(line) for line in lines if line.strip()), 0)
        return sum(1 for line in comments if _indent(line) < content)
    return len(comments)


def _indent(line):
    return len(line) - len(line.lstrip(" "))


def value_edit_inexactness(before, after, old_value, new_value):
    """Why the change from `before` to `after` is more than the one value
    `old_value` replaced by `new_value` (a plain-safe string), or ''."""
    before_lines = split_lines(before)
    start, old, new = _changed_hunk(before_lines, split_lines(after))
    where = f"line {start + 1}: -{old[:3]!r} +{new[:3]!r}"
    if start > 0 and _BLOCK_HEADER_LINE.search(before_lines[start - 1]):
        # A block scalar's header kept as it was: judge it with the content.
        start -= 1
        old, new = [before_lines[start]] + old, [before_lines[start]] + new
    if not new:
        return f"nothing changed at the value ({where})"
    new_text = "".join(new)
    at = new_text.find(new_value)
    if at < 0 or new_text.find(new_value, at + 1) >= 0:
        return f"changed lines do not hold the new value once ({where})"
    if not old:
        # A key given by a merge ('<<') is overridden by a key of its own.
        if len(new) == 1 and "<<" in before:
            return ""
        return f"lines were added, none replaced ({where})"
    old_text = "".join(old)
    begin, end = at, at + len(new_value)
    if begin > 0 and new_text[begin - 1] in "'\"" and new_text[end:end + 1] == new_text[begin - 1]:
        begin, end = begin - 1, end + 1
    else:
        header = _BLOCK_HEADER.search(new_text, 0, begin)
        if header is not None and header.end() == begin:
            begin = header.start()
    head, tail = new_text[:begin], new_text[end:]
    if not old_text.startswith(head):
        # a null value (`key:`) gains the space before the new one
        if old_text.startswith(head.rstrip(" \t")):
            head = head.rstrip(" \t")
        else:
            return f"text before the value changed ({where})"
    if not old_text.endswith(tail) or len(head) + len(tail) > len(old_text):
        return f"text after the value changed ({where})"
    column = _key_column(head[head.rfind("\n") + 1:])
    old_fragment = old_text[len(head):len(old_text) - len(tail)]
    new_fragment = new_text[len(head):len(new_text) - len(tail)]
    if _fragment_value(column, new_fragment, ends_text=not tail) != new_value:
        return f"the new value's text is not just the value ({where})"
    if len(new) > 2 or (len(new) == 2 and not _BLOCK_FRAGMENT.match(new_fragment)):
        return f"the new value takes {len(new)} lines ({where})"
    was = _fragment_value(column, old_fragment, ends_text=not tail)
    if was is _NOT_A_VALUE or not same_data(was, old_value):
        return f"replaced text is more than the old value ({where})"
    if _comments_inside(old_fragment):
        return f"a comment line went with the old value ({where})"
    if len(old) > 1 and old[-1].strip() == "" and not _KEEP_CHOMPING.match(old_fragment):
        return f"a blank line went with the old value ({where})"
    return ""


def insertion_inexactness(before, after, line_pattern):
    """Why the change from `before` to `after` is more than two added lines
    matching `line_pattern`, or ''. A missing line end at the end of the text
    is not counted as a change (a line added after it needs one)."""
    eol = "\r\n" if "\r\n" in before else "\n"
    if before and not before.endswith(("\n", "\r")):
        before += eol
    if after and not after.endswith(("\n", "\r")):
        after += eol
    old, new = split_lines(before), split_lines(after)
    added = []
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, old, new,
                                                      autojunk=False).get_opcodes():
        if op == "equal":
            continue
        if op != "insert":
            return f"lines changed, not only added: line {i1 + 1}: -{old[i1:i1 + 3]!r} " \
                   f"+{new[j1:j1 + 3]!r}"
        added += new[j1:j2]
    if len(added) != 2 or not all(re.fullmatch(line_pattern, line) for line in added):
        return f"added lines are not the two new ones: {added[:4]!r}"
    if any(not line.endswith(eol) for line in added):
        return f"added lines do not end as the file's lines do: {added!r}"
    return ""


# ---------------------------------------------------------------------------
# Checks


def sample_leaves(paths, count):
    """Up to `count` of `paths`, spread evenly, first and last included."""
    if len(paths) <= count:
        return list(paths)
    return [paths[round(i * (len(paths) - 1) / (count - 1))] for i in range(count)]


def _baseline(text):
    return [doc.to_dict() for doc in korvel.parse_all_docs(text)]


def _set_and_judge(outcome, doc, before, baseline, path, value, strict):
    """Sets one leaf of `doc` (whose current stream text is `before`) and
    fills `outcome`; returns the new text, or None when the edit failed."""
    index = outcome.document
    old_value = value_at(doc.to_dict(), path)
    try:
        doc._set_path(list(path), value)
        after = doc.source()
    except korvel.YamlEditError as exc:
        outcome.refused, outcome.detail = True, f"refused: {exc}"
        return None
    except Exception as exc:  # noqa: BLE001 - reported as an error of korvel
        outcome.error = f"{type(exc).__name__}: {exc}"
        return None
    tree_data = doc.to_dict()
    expected = with_value(baseline[index], path, value) if strict else None
    problem = data_problem(after, index, tree_data, baseline, expected)
    if not problem and not same_data(value_at(tree_data, path), value):
        problem = "the leaf does not hold the new value"
    if problem:
        outcome.data_ok, outcome.detail = False, f"{problem} ({_first_difference(before, after)})"
        return after
    own_text = old_value if isinstance(old_value, str) else ""
    outcome.comment_lines_lost = comment_lines_lost(before, after, own_text)
    why = value_edit_inexactness(before, after, old_value, value)
    if not why and outcome.comment_lines_lost:
        why = f"{outcome.comment_lines_lost} comment line(s) lost"
    outcome.exact, outcome.detail = not why, why
    return after


def check_value_edits(text, per_document=VALUES_PER_DOCUMENT):
    """Sets each of up to `per_document` leaves per document to EDIT_VALUE,
    each on a fresh parse of `text`."""
    baseline = _baseline(text)
    strict = not _has_anchor(text)
    outcomes = []
    for index, doc in enumerate(korvel.parse_all_docs(text)):
        for path in sample_leaves(doc._scalar_paths(), per_document):
            if not path:
                continue  # a document that is one scalar has no leaf to set by path
            outcome = Outcome("value", index, path)
            _set_and_judge(outcome, korvel.parse_all_docs(text)[index], text, baseline,
                           path, EDIT_VALUE, strict)
            outcomes.append(outcome)
    return outcomes


def _first_block_collection(doc, kind):
    """Path of the first block collection of type `kind` in walk order,
    preferring one below the root; None when there is none."""
    data = doc.to_dict()
    found = []
    for path in doc._walk_paths():
        node = value_at(data, path)
        if isinstance(node, kind) and node and doc._get_flow_style(list(path)) is False:
            if path:
                return path
            found.append(path)
    return found[0] if found else None


def _insert(outcome, text, baseline, strict, edit, expected_of, line_pattern):
    doc = korvel.parse_all_docs(text)[outcome.document]
    try:
        edit(doc)
        after = doc.source()
    except korvel.YamlEditError as exc:
        outcome.refused, outcome.detail = True, f"refused: {exc}"
        return
    except Exception as exc:  # noqa: BLE001 - reported as an error of korvel
        outcome.error = f"{type(exc).__name__}: {exc}"
        return
    tree_data = doc.to_dict()
    expected = expected_of(baseline[outcome.document])
    problem = data_problem(after, outcome.document, tree_data, baseline,
                            expected if strict else None)
    if not problem and not strict and not same_data(
            value_at(tree_data, outcome.path), value_at(expected, outcome.path)):
        problem = "the collection does not hold the new entries"
    if problem:
        outcome.data_ok, outcome.detail = False, f"{problem} ({_first_difference(text, after)})"
        return
    outcome.comment_lines_lost = comment_lines_lost(text, after)
    why = insertion_inexactness(text, after, line_pattern)
    outcome.exact, outcome.detail = not why, why


def check_inserts(text):
    """Two new keys set into the first block mapping, and two items appended
    to the first block sequence (each on a fresh parse, each in the first
    document that has one)."""
    baseline = _baseline(text)
    strict = not _has_anchor(text)
    docs = korvel.parse_all_docs(text)
    outcomes = []
    mapping = next(((i, p) for i, d in enumerate(docs)
                    if (p := _first_block_collection(d, dict)) is not None), None)
    if mapping is not None:
        index, path = mapping
        keys = "|".join(NEW_KEYS)
        outcome = Outcome("insert", index, path)
        _insert(outcome, text, baseline, strict,
                lambda d: [d._set_path(list(path) + [key], NEW_VALUE) for key in NEW_KEYS],
                lambda data: with_value(with_value(data, list(path) + [NEW_KEYS[0]], NEW_VALUE),
                                        list(path) + [NEW_KEYS[1]], NEW_VALUE),
                rf"[ \t]*(?:{keys}): {NEW_VALUE}\r?\n")
        outcomes.append(outcome)
    sequence = next(((i, p) for i, d in enumerate(docs)
                     if (p := _first_block_collection(d, list)) is not None), None)
    if sequence is not None:
        index, path = sequence
        outcome = Outcome("append", index, path)
        _insert(outcome, text, baseline, strict,
                lambda d: [d._append_path(list(path), NEW_VALUE) for _ in range(2)],
                lambda data: _appended(data, path, [NEW_VALUE, NEW_VALUE]),
                rf"[ \t]*- +{NEW_VALUE}\r?\n")
        outcomes.append(outcome)
    return outcomes


def check_rounds(text):
    """Three rounds of one value set and source() on three leaves of the
    document with the most leaves; each round judged against the text the
    round before left. Empty when no document has three leaves."""
    docs = korvel.parse_all_docs(text)
    leaves = [[p for p in d._scalar_paths() if p] for d in docs]
    index = max(range(len(docs)), key=lambda i: len(leaves[i]), default=None)
    if index is None or len(leaves[index]) < 3:
        return []
    strict = not _has_anchor(text)
    doc = docs[index]
    before = text
    baseline = _baseline(text)
    outcomes = []
    for path, value in zip(sample_leaves(leaves[index], 3), ROUND_VALUES):
        outcome = Outcome("round", index, path)
        outcomes.append(outcome)
        after = _set_and_judge(outcome, doc, before, baseline, path, value, strict)
        if after is None or not outcome.data_ok:
            break
        edited = with_value(baseline[index], path, value) if strict else doc.to_dict()
        baseline = baseline[:index] + [edited] + baseline[index + 1:]
        before = after
    return outcomes

