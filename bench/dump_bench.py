"""Dumping throughput of korvel.safe_dump beside PyYAML's C dumper and
json.dumps, on the data of every bench corpus file, in one process.
Medians of several runs; figures only, nothing asserted.

    python bench/dump_bench.py [--runs N]
"""
import argparse
import json

import korvel
from benchlib import corpus_files, median_seconds





def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    opts = parser.parse_args()
    try:
        import yaml
        dumper = yaml.CSafeDumper
    except (ImportError, AttributeError):
        yaml = None
        print("PyYAML with libyaml not installed: skipped")

    for path in corpus_files():
        # One document's worth of data: the stream's documents as a list.
        data = korvel.safe_loads(path.read_text(encoding="utf-8"))
        out = korvel.safe_dump(data)
        mb = len(out.encode()) / 1e6
        ours = median_seconds(lambda: korvel.safe_dump(data), opts.runs)
        print(f"\n{path.name}: {mb:.2f} MB of YAML written")
        print(f"  {'korvel.safe_dump':<22} {mb / ours:9.1f} MB/s")
        if yaml is not None:
            theirs = median_seconds(lambda: yaml.dump(data, Dumper=dumper), max(1, opts.runs // 2))
            print(f"  {'yaml.dump CSafeDumper':<22} {mb / theirs:9.1f} MB/s   "
                  f"korvel is {theirs / ours:6.1f}x faster")
        theirs = median_seconds(lambda: json.dumps(data), opts.runs)
        print(f"  {'json.dumps':<22} {'':>9}        korvel takes {ours / theirs:5.2f}x its time")


if __name__ == "__main__":
    main()
