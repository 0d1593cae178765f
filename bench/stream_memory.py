"""Peak memory of the streaming entry points on inputs far larger than memory
should hold.

Generates a multi-document file of small records (default 1 GB, in a
temporary folder unless --file names one to reuse), then measures, each in a
fresh child process, the peak resident set size (ru_maxrss) of:
  - YAML().load_stream_file over the file, every event pulled;
  - safe_load_iter over the file, every document converted;
  - YAML().dump_file of a generator of 1,000,000 small documents;
beside a child that only imports korvel. Figures only: nothing here asserts.

    python bench/stream_memory.py [--mb N] [--file PATH] [--keep]
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

DOCUMENT = """---
# record {i}
id: {i}
name: item-{i}
tags: [alpha, beta, "gamma {i}"]
size: {size}
owner:
  team: storage
  contact: ops-{i}@example.org
note: >
  a folded line of text
  for record {i}
"""

CHILD = r"""
import resource, sys, time
import korvel
what, path = sys.argv[1], sys.argv[2]
start = time.perf_counter()
count = 0
if what == "load_stream_file":
    for _ in korvel.YAML().load_stream_file(path):
        count += 1
elif what == "safe_load_iter":
    for _ in korvel.safe_load_iter(path):
        count += 1
elif what == "dump_file":
    count = 1_000_000
    korvel.YAML().dump_file(path, ({"id": i, "name": f"item-{i}", "tags": ["a", "b"]}
                                   for i in range(count)))
seconds = time.perf_counter() - start
peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"{count} {seconds:.1f} {peak_kb}")
"""


def generate(path, megabytes):
    target = megabytes * 1024 * 1024
    written = 0
    i = 0
    with open(path, "w", encoding="utf-8") as f:
        while written < target:
            chunk = "".join(DOCUMENT.format(i=i + j, size=(i + j) * 37 % 100_000)
                            for j in range(1000))
            f.write(chunk)
            written += len(chunk)
            i += 1000
    return i


def run_child(what, path):
    out = subprocess.run([sys.executable, "-c", CHILD, what, str(path)],
                         check=True, capture_output=True, text=True).stdout.split()
    count, seconds, peak_kb = int(out[0]), float(out[1]), int(out[2])
    return count, seconds, peak_kb / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=int, default=1024)
    parser.add_argument("--file")
    parser.add_argument("--keep", action="store_true")
    opts = parser.parse_args()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="korvel-stream-"))
    source = pathlib.Path(opts.file) if opts.file else folder / "records.yaml"
    if not source.exists():
        start = time.perf_counter()
        documents = generate(source, opts.mb)
        print(f"generated {source} ({source.stat().st_size / 2**20:.0f} MiB, "
              f"{documents} documents) in {time.perf_counter() - start:.0f} s")
    size_mb = source.stat().st_size / 2**20
    base = subprocess.run([sys.executable, "-c",
                           "import resource, korvel; "
                           "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)"],
                          check=True, capture_output=True, text=True).stdout
    print(f"import korvel alone: peak RSS {int(base) / 1024:.1f} MiB")
    for what, path, unit in [("load_stream_file", source, "events"),
                             ("safe_load_iter", source, "documents"),
                             ("dump_file", folder / "written.yaml", "documents written")]:
        count, seconds, peak = run_child(what, path)
        extra = f", {size_mb / seconds:.0f} MiB/s" if path == source else ""
        print(f"{what:<17} {count:>11} {unit} in {seconds:6.1f} s{extra}: "
              f"peak RSS {peak:.1f} MiB")
    if not opts.keep:
        for p in folder.iterdir():
            p.unlink()
        folder.rmdir()
    elif not opts.file:
        print(f"kept {folder}")


if __name__ == "__main__":
    main()
