"""Streaming throughput beside its peers, in one process.

For every file of the bench corpus:
  - parse_stream: event records per second, korvel.parse_stream beside
    PyYAML's yaml.parse with the C parser (yaml.CSafeLoader), both turning
    the whole text into Python objects, one per event;
  - documents one at a time: korvel.safe_load_iter over the file's path,
    over a BytesIO and over a StringIO of its text, each beside
    korvel.safe_loads of the same text (all documents at once). A StringIO
    costs its own reads: it stores text as 4-byte characters and makes a new
    str for every read.
Medians of several runs, paired so a slow spell hits both alike. Figures
only: nothing here asserts.

    python bench/stream_bench.py [--runs N] [files...]
"""
import argparse
import io

import korvel
from benchlib import corpus_files, paired_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("files", nargs="*")
    opts = parser.parse_args()
    try:
        import yaml
        pyyaml_events = lambda text: sum(1 for _ in yaml.parse(text, Loader=yaml.CSafeLoader))
    except (ImportError, AttributeError):
        pyyaml_events = None
        print("PyYAML with libyaml not installed: parse_stream has no peer")
    iterate = getattr(korvel, "safe_load_iter", None)

    for path in corpus_files(opts.files):
        text = path.read_text(encoding="utf-8")
        mb = len(text.encode()) / 1e6
        records = sum(1 for _ in korvel.parse_stream(text))
        print(f"\n{path.name}: {mb:.2f} MB, {records} records")
        ours = lambda: sum(1 for _ in korvel.parse_stream(text))
        if pyyaml_events:
            ours_s, theirs_s, ratio = paired_seconds(ours, lambda: pyyaml_events(text), opts.runs)
            print(f"  parse_stream        {records / ours_s / 1e6:6.2f} M records/s")
            print(f"  yaml.parse (C)      {records / theirs_s / 1e6:6.2f} M events/s   "
                  f"korvel is {ratio:5.1f}x faster")
        if iterate is not None:
            whole = lambda: korvel.safe_loads(text)
            data = text.encode()
            sources = {"path": lambda: path, "BytesIO": lambda: io.BytesIO(data),
                       "StringIO": lambda: io.StringIO(text)}
            for kind, source in sources.items():
                one_by_one = lambda: sum(1 for _ in iterate(source()))
                iter_s, whole_s, ratio = paired_seconds(one_by_one, whole, opts.runs)
                print(f"  safe_load_iter {kind:<8} {mb / iter_s:6.1f} MB/s   "
                      f"safe_loads {mb / whole_s:6.1f} MB/s   "
                      f"throughput {ratio:4.2f}x safe_loads'")


if __name__ == "__main__":
    main()
