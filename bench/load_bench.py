"""Loading throughput of korvel beside its peers, in one process.

For every file of the bench corpus: korvel.safe_loads, PyYAML's C loader
(yaml.CSafeLoader), ruamel.yaml's safe loader when installed, and json.loads
(plus orjson when installed) on a JSON twin of the same data. Prints MB/s of
the YAML text (JSON rows: of the JSON text) and ratios; medians of several
runs. Figures only: nothing here asserts.

    python bench/load_bench.py [--runs N] [files...]

`measure()` returns the same figures as data (bench/charts.py draws them);
with `pure_pyyaml=True` it also times PyYAML's pure-Python loader, which the
printed report leaves out.
"""
import argparse
import json

import korvel
from benchlib import corpus_files, median_seconds, paired_seconds


def yaml_peers(report, pure_pyyaml=False):
    """The YAML loaders to compare, by name; a missing one is reported."""
    peers = {}
    try:
        import yaml
        peers["pyyaml-C"] = lambda t: list(yaml.load_all(t, Loader=yaml.CSafeLoader))
        if pure_pyyaml:
            peers["pyyaml-pure"] = lambda t: list(yaml.load_all(t, Loader=yaml.SafeLoader))
    except (ImportError, AttributeError):
        report("PyYAML with libyaml not installed: skipped")
    try:
        from ruamel.yaml import YAML
        ruamel = YAML(typ="safe", pure=True)
        peers["ruamel-safe"] = lambda t: list(ruamel.load_all(t))
    except ImportError:
        report("ruamel.yaml not installed: skipped")
    return peers


def json_peers():
    peers = {"json.loads": json.loads}
    try:
        import orjson
        peers["orjson.loads"] = orjson.loads
    except ImportError:
        pass
    return peers


def measure_file(path, runs, peers, json_loaders):
    """One corpus file: sizes, korvel's seconds, and per peer its seconds,
    korvel's seconds in the same rounds and the per-round ratio."""
    text = path.read_text(encoding="utf-8")
    mb = len(text.encode()) / 1e6
    data = korvel.safe_loads(text)
    twin = json.dumps(data)
    twin_mb = len(twin.encode()) / 1e6
    result = {"file": path.name, "mb": mb, "twin_mb": twin_mb, "peers": {}, "json": {},
              "korvel": median_seconds(lambda: korvel.safe_loads(text), runs)}
    for name, fn in peers.items():
        # The pure-Python loaders take seconds per file: one round each.
        peer_runs = 1 if name.startswith(("ruamel", "pyyaml-pure")) else max(1, runs // 2)
        result["peers"][name] = paired_seconds(
            lambda: korvel.safe_loads(text), lambda: fn(text), peer_runs)
    for name, fn in json_loaders.items():
        result["json"][name] = paired_seconds(
            lambda: korvel.safe_loads(text), lambda: fn(twin), runs)
    return result


def measure(runs=9, files=(), pure_pyyaml=False, report=print):
    peers = yaml_peers(report, pure_pyyaml)
    loaders = json_peers()
    return [measure_file(path, runs, peers, loaders) for path in corpus_files(files)]


def print_file(result):
    mb, twin_mb = result["mb"], result["twin_mb"]
    print(f"\n{result['file']}: {mb:.2f} MB YAML, {twin_mb:.2f} MB JSON twin")
    print(f"  {'korvel.safe_loads':<20} {mb / result['korvel']:9.1f} MB/s")
    for name, (ours_s, theirs, ratio) in result["peers"].items():
        print(f"  {name:<20} {mb / theirs:9.1f} MB/s   korvel is {ratio:6.1f}x faster")
    for name, (ours_s, theirs, ratio) in result["json"].items():
        # Throughput: each parser's MB/s on its own text. Time: the same
        # data, whatever the size of its text.
        share = (mb / ours_s) / (twin_mb / theirs)
        print(f"  {name + ' (twin)':<20} {twin_mb / theirs:9.1f} MB/s   "
              f"korvel throughput {share:4.2f}x its, time {1 / ratio:4.2f}x its")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("files", nargs="*")
    opts = parser.parse_args()

    peers = yaml_peers(print)
    loaders = json_peers()
    for path in corpus_files(opts.files):
        print_file(measure_file(path, opts.runs, peers, loaders))


if __name__ == "__main__":
    main()
