"""Cost of round-trip documents, in one process.

1. parse_all_docs of the manifest stream (k8s.yaml) beside ruamel.yaml's
   round-trip loader (YAML(typ="rt").load_all), when installed.
2. parse beside safe_load on every corpus file: what keeping an editable
   document costs over plain data.

Prints medians of several runs (ruamel: --peer-runs) and ratios. Figures
only: nothing here asserts.

    python bench/document_bench.py [--runs N] [--peer-runs N] [files...]
"""
import argparse

import korvel
from benchlib import corpus_files, median_seconds







def stream_vs_ruamel(path, runs, peer_runs):
    text = path.read_text(encoding="utf-8")
    mb = len(text.encode()) / 1e6
    docs = korvel.parse_all_docs(text)
    ours = median_seconds(lambda: korvel.parse_all_docs(text), runs)
    print(f"\n{path.name}: {mb:.2f} MB, {len(docs)} documents")
    print(f"  {'korvel.parse_all_docs':<28} {ours * 1e3:9.1f} ms  {mb / ours:8.1f} MB/s")
    try:
        from ruamel.yaml import YAML
    except ImportError:
        print("  ruamel.yaml not installed: skipped")
        return
    rt = YAML(typ="rt")
    theirs = median_seconds(lambda: list(rt.load_all(text)), peer_runs)
    print(f"  {'ruamel YAML(typ=rt).load_all':<28} {theirs * 1e3:9.1f} ms  {mb / theirs:8.1f} MB/s"
          f"   korvel is {theirs / ours:6.1f}x faster")


def parse_vs_safe_load(path, runs):
    text = path.read_text(encoding="utf-8")
    mb = len(text.encode()) / 1e6
    load = median_seconds(lambda: korvel.safe_load(text), runs)
    parse = median_seconds(lambda: korvel.parse(text), runs)
    print(f"  {path.name:<14} {mb:5.2f} MB   safe_load {load * 1e3:8.1f} ms   "
          f"parse {parse * 1e3:8.1f} ms   parse/safe_load {parse / load:5.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--peer-runs", type=int, default=3)
    parser.add_argument("files", nargs="*")
    opts = parser.parse_args()
    files = corpus_files(opts.files)
    manifests = [f for f in files if f.name == "k8s.yaml"] or files[:1]
    for path in manifests:
        stream_vs_ruamel(path, opts.runs, opts.peer_runs)
    print("\nparse vs safe_load (medians):")
    for path in files:
        parse_vs_safe_load(path, opts.runs)


if __name__ == "__main__":
    main()
