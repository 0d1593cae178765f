"""Loading throughput of korvel beside its peers, in one process.

For every file of the bench corpus: korvel.safe_loads, PyYAML's C loader
(yaml.CSafeLoader), ruamel.yaml's safe loader when installed, and json.loads
(plus orjson when installed) on a JSON twin of the same data. Prints MB/s of
the YAML text (JSON rows: of the JSON text) and ratios; medians of several
runs. Figures only: nothing here asserts.

    python bench/load_bench.py [--runs N] [files...]
"""
import argparse
import json

import korvel
from benchlib import corpus_files, median_seconds, paired_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("files", nargs="*")
    opts = parser.parse_args()

    peers = {}
    try:
        import yaml
        peers["pyyaml-C"] = lambda t: list(yaml.load_all(t, Loader=yaml.CSafeLoader))
    except (ImportError, AttributeError):
        print("PyYAML with libyaml not installed: skipped")
    try:
        from ruamel.yaml import YAML
        ruamel = YAML(typ="safe", pure=True)
        peers["ruamel-safe"] = lambda t: list(ruamel.load_all(t))
    except ImportError:
        print("ruamel.yaml not installed: skipped")
    json_peers = {"json.loads": json.loads}
    try:
        import orjson
        json_peers["orjson.loads"] = orjson.loads
    except ImportError:
        pass

    for path in corpus_files(opts.files):
        text = path.read_text(encoding="utf-8")
        mb = len(text.encode()) / 1e6
        data = korvel.safe_loads(text)
        twin = json.dumps(data)
        twin_mb = len(twin.encode()) / 1e6
        ours = median_seconds(lambda: korvel.safe_loads(text), opts.runs)
        print(f"\n{path.name}: {mb:.2f} MB YAML, {twin_mb:.2f} MB JSON twin")
        print(f"  {'korvel.safe_loads':<20} {mb / ours:9.1f} MB/s")
        for name, fn in peers.items():
            runs = 1 if name.startswith("ruamel") else max(1, opts.runs // 2)
            ours_s, theirs, ratio = paired_seconds(
                lambda: korvel.safe_loads(text), lambda: fn(text), runs)
            print(f"  {name:<20} {mb / theirs:9.1f} MB/s   korvel is {ratio:6.1f}x faster")
        for name, fn in json_peers.items():
            ours_s, theirs, ratio = paired_seconds(
                lambda: korvel.safe_loads(text), lambda: fn(twin), opts.runs)
            # Throughput: each parser's MB/s on its own text. Time: the same
            # data, whatever the size of its text.
            share = (mb / ours_s) / (twin_mb / theirs)
            print(f"  {name + ' (twin)':<20} {twin_mb / theirs:9.1f} MB/s   "
                  f"korvel throughput {share:4.2f}x its, time {1 / ratio:4.2f}x its")

if __name__ == "__main__":
    main()
