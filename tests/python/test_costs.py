"""Hostile shapes of input whose cost once grew far beyond their size: each
runs in a child process, bounded by a time or memory figure with a wide
margin on both sides (the faults cost ten to a hundred times the bound)."""
import subprocess
import sys
import textwrap

import pytest


def run_child(code, timeout):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=timeout, check=True).stdout


@pytest.mark.parametrize("shape", [
    '"? " * n + "a\\n"',                                       # keys nested in keys
    '"? " * n + "&x a\\n: 1\\nr: *x\\n"',                      # an anchor deep inside
])
def test_keys_nested_in_keys_load_in_linear_time(shape):
    # 50,000 levels took minutes when each level hashed and rendered the key
    # below it again; linear, they take a fraction of a second.
    out = run_child(f"""
        import korvel
        n = 50_000
        doc = korvel.parse({shape}, max_depth=200_000)
        korvel.safe_load({shape}, max_depth=200_000)
        print(doc.root_type())
    """, timeout=60)
    assert out.strip() == "mapping"


def test_a_long_stretch_of_comment_lines_costs_about_its_records():
    # A million comment lines in a row: each once took a queued event beside
    # its record, 300 MB for 4 MB of text.
    out = run_child("""
        import resource, korvel
        text = "a:\\n" + "  #\\n" * 1_000_000 + "  b: 1\\n"
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        doc = korvel.parse(text)
        assert korvel.safe_load(text) == {"a": {"b": 1}}
        print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
    """, timeout=120)
    assert int(out) < 160, f"{out} MB"
