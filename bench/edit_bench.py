"""Cost of a round-trip edit, in one process.

1. The manifest stream (k8s.yaml): load, set one value, get the text back.
   korvel: parse_all_docs + one _set_path + source() (spliced: everything
   but the edited line is copied). ruamel.yaml, when installed: round-trip
   load_all + one assignment + dump_all.
2. One single document at three sizes up to about 1 MB (a block sequence of
   records): one value edit + source() on a freshly parsed document, and the
   same edit on a document that already flushed once (both spliced: the cost
   is the edited bytes plus one copy of the text, and after a flush the move
   of the tree's ranges onto the new text), beside what re-emitting the tree
   and copying the text once cost. Parsing is not timed here.

Prints medians and ratios; nothing here asserts.

    python bench/edit_bench.py [--runs N] [--peer-runs N]

`measure_stream_edit()` returns the figures of 1. as data (bench/charts.py
draws them).
"""
import argparse
import io
import random

import korvel
from benchlib import corpus_files, median_seconds

def manifest_stream():
    [path] = [p for p in corpus_files() if p.name == "k8s.yaml"]
    return path.read_text(encoding="utf-8")


def measure_stream_edit(runs, peer_runs):
    """The manifest stream's edit: its size, the lines the edit changes, and
    the median seconds of korvel and (None when not installed) ruamel.yaml."""
    text = manifest_stream()
    mb = len(text.encode()) / 1e6

    def ours():
        docs = korvel.parse_all_docs(text)
        docs[-1]._set_path(["spec", "replicas"], 42)
        return docs[-1].source()

    result = ours()
    changed = sum(a != b for a, b in zip(text.splitlines(), result.splitlines()))
    figures = {"file": "k8s.yaml", "mb": mb, "changed": changed,
               "korvel": median_seconds(ours, runs), "ruamel": None}
    try:
        from ruamel.yaml import YAML
    except ImportError:
        return figures
    rt = YAML(typ="rt")

    def theirs():
        docs = list(rt.load_all(text))
        docs[-1]["spec"]["replicas"] = 42
        out = io.StringIO()
        rt.dump_all(docs, out)
        return out.getvalue()

    figures["ruamel"] = median_seconds(theirs, peer_runs)
    return figures


def stream_edit(runs, peer_runs):
    figures = measure_stream_edit(runs, peer_runs)
    t_ours = figures["korvel"]
    print(f"k8s.yaml: {figures['mb']:.2f} MB; one value edit changes {figures['changed']} line(s)")
    print(f"  {'korvel parse_all_docs+edit+source':<36} {t_ours * 1e3:9.1f} ms")
    if figures["ruamel"] is None:
        print("  ruamel.yaml not installed: skipped")
        return
    t_theirs = figures["ruamel"]
    print(f"  {'ruamel rt load_all+edit+dump_all':<36} {t_theirs * 1e3:9.1f} ms"
          f"   ratio {t_theirs / t_ours:6.1f}x")


def records(count):
    rng = random.Random(3)
    words = "alpha beta gamma delta epsilon zeta eta theta".split()
    out = []
    for i in range(count):
        out.append(f"# record {i}\n- id: {i}\n  name: {rng.choice(words)} {rng.choice(words)}\n"
                   f"  score: {rng.uniform(0, 100):.3f}\n  tags: [{rng.choice(words)}, x]\n")
    return "".join(out)


def single_document_edits(runs):
    print("\none edit + source() on one document (medians, parse not timed):")
    print(f"  {'size':>8} {'first edit':>12} {'after a flush':>14} {'re-emit':>10}"
          f" {'text copy':>10}   first edit per MB")
    for count in (1200, 4000, 12000):
        text = records(count)
        mb = len(text.encode()) / 1e6
        middle = count // 2

        def edit(doc):
            doc._set_path([middle, "name"], "edited")
            doc.source()

        def fresh():
            return korvel.parse(text)

        def flushed():
            doc = korvel.parse(text)
            doc._set_path([0, "id"], -1)
            doc.source()  # the next edit splices into the flushed text
            return doc

        def re_emit(doc):
            doc.to_yaml()  # what a flush that cannot splice writes

        first = median_seconds(edit, runs, fresh)
        again = median_seconds(edit, runs, flushed)
        emitted = median_seconds(re_emit, runs, fresh)
        copy = median_seconds(lambda _: text.encode(), runs, lambda: None)
        print(f"  {mb:5.2f} MB {first * 1e3:9.2f} ms {again * 1e3:11.2f} ms"
              f" {emitted * 1e3:7.2f} ms {copy * 1e3:7.2f} ms   {first * 1e3 / mb:6.2f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--peer-runs", type=int, default=3)
    opts = parser.parse_args()
    stream_edit(opts.runs, opts.peer_runs)
    single_document_edits(opts.runs)


if __name__ == "__main__":
    main()
