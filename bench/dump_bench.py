"""Dumping throughput of korvel.safe_dump beside PyYAML's C dumper and
json.dumps, on the data of every bench corpus file, in one process.
Medians of several runs; figures only, nothing asserted.

    python bench/dump_bench.py [--runs N]

`measure()` returns the same figures as data (bench/charts.py draws them);
with `all_peers=True` it also times PyYAML's pure-Python dumper and
ruamel.yaml's safe dumper, which the printed report leaves out.
"""
import argparse
import io
import json

import korvel
from benchlib import corpus_files, median_seconds


def yaml_dumpers(report, all_peers=False):
    """The YAML dumpers to compare, by name, each returning its text."""
    dumpers = {}
    try:
        import yaml
        c_dumper = yaml.CSafeDumper
        dumpers["yaml.dump CSafeDumper"] = lambda data: yaml.dump(data, Dumper=c_dumper)
        if all_peers:
            dumpers["pyyaml-pure"] = lambda data: yaml.dump(data, Dumper=yaml.SafeDumper)
    except (ImportError, AttributeError):
        report("PyYAML with libyaml not installed: skipped")
    if all_peers:
        try:
            from ruamel.yaml import YAML
            ruamel = YAML(typ="safe", pure=True)

            def ruamel_dump(data):
                out = io.StringIO()
                ruamel.dump(data, out)
                return out.getvalue()
            dumpers["ruamel-safe"] = ruamel_dump
        except ImportError:
            report("ruamel.yaml not installed: skipped")
    return dumpers


def measure_file(path, runs, dumpers):
    """One corpus file's data: korvel's output size and seconds, each peer's
    seconds, and json.dumps's seconds and output size."""
    # One document's worth of data: the stream's documents as a list.
    data = korvel.safe_loads(path.read_text(encoding="utf-8"))
    out = korvel.safe_dump(data)
    result = {"file": path.name, "mb": len(out.encode()) / 1e6, "peers": {},
              "korvel": median_seconds(lambda: korvel.safe_dump(data), runs)}
    for name, dump in dumpers.items():
        peer_runs = 1 if name in ("pyyaml-pure", "ruamel-safe") else max(1, runs // 2)
        result["peers"][name] = median_seconds(lambda: dump(data), peer_runs)
    result["json.dumps"] = median_seconds(lambda: json.dumps(data), runs)
    result["json_mb"] = len(json.dumps(data).encode()) / 1e6
    return result


def measure(runs=5, all_peers=False, report=print):
    dumpers = yaml_dumpers(report, all_peers)
    return [measure_file(path, runs, dumpers) for path in corpus_files()]


def print_file(result):
    mb, ours = result["mb"], result["korvel"]
    print(f"\n{result['file']}: {mb:.2f} MB of YAML written")
    print(f"  {'korvel.safe_dump':<22} {mb / ours:9.1f} MB/s")
    for name, theirs in result["peers"].items():
        print(f"  {name:<22} {mb / theirs:9.1f} MB/s   "
              f"korvel is {theirs / ours:6.1f}x faster")
    theirs = result["json.dumps"]
    print(f"  {'json.dumps':<22} {'':>9}        korvel takes {ours / theirs:5.2f}x its time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    opts = parser.parse_args()
    dumpers = yaml_dumpers(print)
    for path in corpus_files():
        print_file(measure_file(path, opts.runs, dumpers))


if __name__ == "__main__":
    main()
