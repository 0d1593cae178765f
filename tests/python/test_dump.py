"""safe_dump, from_dict, dump_file and from_json."""
import decimal
import json
import math
import sys

import pytest
from hypothesis import given, settings, strategies as st

import korvel


@pytest.mark.parametrize("data, text", [
    ({"a": 1, "b": [1, 2], "c": {}}, "a: 1\nb:\n  - 1\n  - 2\nc:\n  {}\n"),
    ([{"x": 1, "y": "t"}, {"z": [1]}], "- x: 1\n  y: t\n- \n  z:\n    - 1\n"),
    ({}, "{}\n"),
    ([], "[]\n"),
    ("x", "x\n"),
    (None, "null\n"),
    (["true", "1", "", "~", " x"], '- "true"\n- "1"\n- ""\n- "~"\n- " x"\n'),
    ("C:\\x", "'C:\\x'\n"),
    ("a\\b", "a\\b\n"),
    ([1.0, 2.5, float("inf"), float("nan"), -0.0, 1e20],
     "- 1.0\n- 2.5\n- inf\n- NaN\n- -0.0\n- 100000000000000000000.0\n"),
    ({True: 1, None: 2, 3: 4, 1.5: 5}, "true: 1\nnull: 2\n3: 4\n1.5: 5\n"),
    # Integers beyond 64 bits keep every digit.
    (10**30, "1000000000000000000000000000000\n"),
    ({"k": decimal.Decimal("1.10")}, "k: 1.1\n"),
])
def test_dump_examples(data, text):
    assert korvel.safe_dump(data) == text
    assert korvel.from_dict(data) == text


# (float, what safe_dump writes, what an edit writes): the shortest digits
# that read back as the value, never an exponent, ".0" where the digits alone
# would be an integer; edits spell the non-finite values the core schema's way.
FLOATS = [
    (0.1, "0.1", "0.1"),
    (0.30000000000000004, "0.30000000000000004", "0.30000000000000004"),
    (1e-7, "0.0000001", "0.0000001"),
    (5e-324, "0." + "0" * 323 + "5", "0." + "0" * 323 + "5"),
    (100.0, "100.0", "100.0"),
    (-0.0, "-0.0", "-0.0"),
    (1e16, "10000000000000000.0", "10000000000000000.0"),
    (1e22, "1" + "0" * 22 + ".0", "1" + "0" * 22 + ".0"),
    # Not the exact binary values 99999999999999991611392 and 2**63.
    (1e23, "1" + "0" * 23 + ".0", "1" + "0" * 23 + ".0"),
    (2.0**63, "9223372036854776000.0", "9223372036854776000.0"),
    (1.7976931348623157e308, "17976931348623157" + "0" * 292 + ".0",
     "17976931348623157" + "0" * 292 + ".0"),
    (float("inf"), "inf", ".inf"),
    (float("-inf"), "-inf", "-.inf"),
    (float("nan"), "NaN", ".nan"),
]


@pytest.mark.parametrize("value, dumped, edited", FLOATS)
def test_float_text(value, dumped, edited):
    assert korvel.safe_dump(value) == dumped + "\n"
    assert korvel.safe_dump([value]) == "- " + dumped + "\n"
    doc = korvel.parse("v: 0\n")
    doc["v"] = value
    assert doc.source() == "v: " + edited + "\n"
    for text in (dumped, edited):
        back = korvel.safe_load(text)
        assert type(back) is float
        assert (math.isnan(value) and math.isnan(back)) or \
            (back == value and math.copysign(1, back) == math.copysign(1, value))


@pytest.mark.parametrize("bad", [(1, 2), {(1, 2): 1}, {1, 2}, b"x", object()])
def test_unsupported_types(bad):
    with pytest.raises(korvel.YamlTypeError) as info:
        korvel.safe_dump({"v": bad} if not isinstance(bad, dict) else bad)
    assert str(info.value) == "Unsupported Python type for YAML conversion"


class Index:
    def __index__(self):
        return 7


class Floaty:
    def __float__(self):
        return 2.5


class NumericTuple(tuple):
    """A tuple stays a tuple, whatever number it converts to."""
    def __index__(self):
        return 1

    def __float__(self):
        return 1.0


def dumped_and_edited(value):
    """The scalar text safe_dump writes for `value`, and the one an edit writes."""
    doc = korvel.parse("v: 0\n")
    doc["v"] = value
    return korvel.safe_dump(value).removesuffix("\n"), doc.source().removeprefix("v: ").rstrip("\n")


# Dumps and edits classify Python values alike.
@pytest.mark.parametrize("value, text", [
    (None, "null"),
    (False, "false"),
    (-12, "-12"),
    (2**64, str(2**64)),
    (2.5, "2.5"),
    ("text", "text"),
    ("123", '"123"'),
    (decimal.Decimal("1.10"), "1.1"),
    (Index(), "7"),
    (Floaty(), "2.5"),
])
def test_dumps_and_edits_write_the_same_scalar(value, text):
    assert dumped_and_edited(value) == (text, text)


def test_numpy_scalars_and_arrays_of_no_dimensions_are_scalars():
    np = pytest.importorskip("numpy")
    cases = [(np.bool_(True), "true"), (np.int64(-3), "-3"), (np.uint8(200), "200"),
             (np.float32(0.5), "0.5"), (np.float64(1e23), "1" + "0" * 23 + ".0"),
             (np.array(7), "7"), (np.array(2.5), "2.5"), (np.array(True), "true"),
             (np.array("a"), "a")]
    for value, text in cases:
        assert dumped_and_edited(value) == (text, text), repr(value)


@pytest.mark.parametrize("bad", [NumericTuple((1,)), (1, 2), object(), b"x", {1, 2}])
def test_dumps_and_edits_refuse_alike(bad):
    with pytest.raises(korvel.YamlTypeError):
        korvel.safe_dump(bad)
    doc = korvel.parse("v: 0\n")
    with pytest.raises(korvel.YamlTypeError):
        doc["v"] = bad


def test_self_containing_list_hits_depth_limit():
    loop = []
    loop.append(loop)
    with pytest.raises(korvel.YamlMaxDepthError) as info:
        korvel.safe_dump(loop)
    assert "1000" in str(info.value)


def test_sort_keys_is_not_the_default():
    assert korvel.safe_dump({"b": 1, "a": 2}) == "b: 1\na: 2\n"


def test_long_key_uses_explicit_form():
    key = "k" * 2000
    assert korvel.safe_load(korvel.safe_dump({key: 1})) == {key: 1}


def test_numpy():
    np = pytest.importorskip("numpy")
    assert korvel.safe_dump({"m": np.array([[1, 2], [3, 4]], dtype=np.int64)}) == \
        "m:\n  - \n    - 1\n    - 2\n  - \n    - 3\n    - 4\n"
    assert korvel.safe_dump(np.array([1.0, 2.5])) == "- 1\n- 2.5\n"
    assert korvel.safe_dump([np.int64(3), np.float32(0.5), np.bool_(True)]) == \
        "- 3\n- 0.5\n- true\n"
    assert korvel.safe_dump(np.zeros((0, 3))) == "[]\n"
    # Strided (non-contiguous) views are read in logical order.
    assert korvel.safe_load(korvel.safe_dump(np.arange(12).reshape(3, 4)[:, ::2])) == \
        [[0, 2], [4, 6], [8, 10]]
    with pytest.raises(korvel.YamlTypeError):
        korvel.safe_dump(np.array(["a", "b"]))


def test_dump_file(tmp_path):
    path = tmp_path / "out.yaml"
    korvel.dump_file({"a": [1, 2]}, str(path))
    assert path.read_text() == "a:\n  - 1\n  - 2\n"
    # Data that cannot be written leaves the existing file untouched.
    with pytest.raises(korvel.YamlTypeError):
        korvel.dump_file({"a": object()}, str(path))
    assert path.read_text() == "a:\n  - 1\n  - 2\n"
    with pytest.raises(OSError) as info:
        korvel.dump_file({"a": 1}, str(tmp_path / "missing" / "x.yaml"))
    assert str(info.value).startswith("Failed to write file: ")


def test_from_json():
    assert korvel.from_json('{"b": 1, "a": [true, null, "1", 1.0]}') == \
        'a:\n  - true\n  - null\n  - "1"\n  - 1.0\nb: 1\n'
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.from_json("[1, 2] x")
    assert str(info.value) == "trailing characters at line 1 column 8"
    with pytest.raises(korvel.YamlParseError) as info:
        korvel.from_json("")
    assert str(info.value).startswith("EOF while parsing a value")


@pytest.mark.parametrize("number", [
    "18446744073709551615", "9223372036854775808", "-9223372036854775809",
    "1" * 300, "-" + "9" * 4000, "1.0", "-0", "-0.0", "1.50", "1E2", "2.5e-3", "1e-400",
    "0.1000000000000000055511151231257827", "123456789012345678901.5",
])
def test_from_json_writes_numbers_as_they_stand(number):
    out = korvel.from_json(f'{{"x": {number}}}')
    assert out == f"x: {number}\n"
    # ...and they read back as the JSON reader's numbers, type and value.
    loaded, expected = korvel.safe_load(out)["x"], json.loads(number)
    assert type(loaded) is type(expected) and loaded == expected


def test_from_json_follows_the_interpreters_digit_limit():
    old = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(1000)
    try:
        assert korvel.from_json("[" + "7" * 1000 + "]") == "- " + "7" * 1000 + "\n"
        with pytest.raises(korvel.YamlParseError) as info:
            korvel.from_json("[1,\n -" + "7" * 1001 + "]")
        assert str(info.value) == \
            "integer exceeds the limit for integer string conversion at line 2 column 2"
        with pytest.raises(ValueError):  # the JSON reader refuses it alike
            json.loads("[1,\n -" + "7" * 1001 + "]")
    finally:
        sys.set_int_max_str_digits(old)


def test_from_json_suite(shared_dir):
    folder = shared_dir / "json-test-suite" / "test_parsing"
    accepted = refused = 0
    for case in sorted(folder.glob("*.json")):
        try:
            text = case.read_bytes().decode("utf-8")
        except UnicodeDecodeError:
            assert not case.name.startswith("y_"), case.name
            continue
        try:
            out = korvel.from_json(text)
        except korvel.YamlParseError as e:
            assert not case.name.startswith("y_"), (case.name, str(e))
            assert " at line " in str(e)
            refused += 1
            continue
        assert not case.name.startswith("n_"), case.name
        korvel.safe_load(out)  # the YAML written reads back
        accepted += 1
    assert accepted > 90 and refused > 150


# Random data through safe_dump must come back equal from safe_load.
scalars = (st.none() | st.booleans() | st.integers() |
           st.floats(allow_nan=False) |
           st.text() |
           st.sampled_from(["", " lead", "trail ", "a: b", "x #y", "---", "...", "- x",
                            "'q'", '"d"', "a\nb", "\t", "yes", "null", "0x10", "1e3",
                            "~", "&a", "*b", "!t", "%p", "@", "`", "a  b", "é ü", "\u2028"]))
data = st.recursive(scalars,
                    lambda inner: st.lists(inner, max_size=4) |
                    st.dictionaries(st.text(max_size=8) | st.integers(), inner, max_size=4)
                    # Loaded keys are strings: keys equal as text ({"0": …, 0: …}) are
                    # one key once written, and loading reports the duplicate.
                    .filter(lambda d: len({str(k) for k in d}) == len(d)),
                    max_leaves=20)


def normalise(value):
    """Loaded mapping keys are always strings: compare with str keys."""
    if isinstance(value, dict):
        return {str(k): normalise(v) for k, v in value.items()}
    if isinstance(value, list):
        return [normalise(v) for v in value]
    return value


@settings(max_examples=300, deadline=None)
@given(data)
def test_dump_round_trip(value):
    text = korvel.safe_dump(value)
    assert normalise(korvel.safe_load(text)) == normalise(value), text


@settings(max_examples=50, deadline=None)
@given(st.floats(allow_nan=True))
def test_float_round_trip(x):
    back = korvel.safe_load(korvel.safe_dump(x))
    if math.isnan(x):
        assert math.isnan(back)
    else:
        assert back == x and math.copysign(1, back) == math.copysign(1, x)


def test_dumping_without_numpy():
    import subprocess
    import sys
    code = ("import sys; sys.modules['numpy'] = None\n"
            "import korvel\n"
            "assert korvel.safe_dump({'a': [1, 2.5, None]}) == \\\n"
            "    'a:\\n  - 1\\n  - 2.5\\n  - null\\n'\n"
            "try:\n    korvel.safe_dump(object())\nexcept korvel.YamlTypeError:\n    pass\n"
            "else:\n    raise SystemExit('no error')\n")
    subprocess.run([sys.executable, "-c", code], check=True)


class _Raising:
    """A number-like object whose conversions raise `error`."""

    def __init__(self, error, method):
        self.error, self.method = error, method

    def __index__(self):
        if self.method == "__index__":
            raise self.error
        raise TypeError("not an index")

    def __float__(self):
        raise self.error if self.method == "__float__" else ValueError("not a float")


@pytest.mark.parametrize("method", ["__index__", "__float__"])
@pytest.mark.parametrize("error", [KeyboardInterrupt, MemoryError, RuntimeError])
def test_an_unexpected_error_in_a_conversion_propagates(method, error):
    value = _Raising(error("from the object"), method)
    with pytest.raises(error):
        korvel.safe_dump({"a": value})
    doc = korvel.parse("a: 1\n")
    with pytest.raises(error):
        doc["a"] = value
    assert doc.source() == "a: 1\n"


@pytest.mark.parametrize("error", [TypeError, ValueError, OverflowError])
def test_a_conversion_that_does_not_apply_is_passed_over(error):
    with pytest.raises(korvel.YamlTypeError):
        korvel.safe_dump({"a": _Raising(error("no"), "__index__")})
