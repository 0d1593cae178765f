#!/usr/bin/env bash
# check-314.sh: compiles every source of the extension (python/**/*.cpp)
# against CPython 3.14's headers, twice: as the headers ship (the GIL build)
# and with Py_GIL_DISABLED defined (the free-threaded object layout), with the
# flags of the real build, warnings as errors. A use of an API that 3.14
# removed or deprecated fails here before any 3.14 interpreter is at hand.
#
# The headers come from Debian unstable's libpython3.14-dev, fetched through a
# private apt configuration (its own sources list, lists and archives; the
# machine's apt state is not touched) and unpacked into the cache once per
# machine. When they cannot be fetched (no network, no such package), the
# check says why and skips; a compile error always fails.
#
# The flags are read from the compile database of the extension's CMake build
# (build/py-*/compile_commands.json, written by `make build`).
set -euo pipefail

log() { echo "check-314: $*" >&2; }
skip() { echo "check-314: skipped: $*"; exit 0; }
die() { echo "check-314: error: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")/.." && pwd)
cache_root="${KORVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvel}"
headers="$cache_root/py314-headers"
package=libpython3.14-dev

fetch_headers() {
    command -v apt-get >/dev/null || skip "apt-get is not available"
    command -v dpkg-deb >/dev/null || skip "dpkg-deb is not available"
    # The mirror is read from the machine's own apt sources, as
    # build-cpython.sh does, so that no mirror is written down here.
    local source_line
    source_line='^(URIs:[[:space:]]*|deb[[:space:]]+)(\[[^]]*\][[:space:]]*)?https?://[^[:space:]]+'
    local uri
    uri=$(grep -hoE "$source_line" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
            /etc/apt/sources.list.d/*.sources 2>/dev/null \
          | grep -oE 'https?://[^[:space:]]+' | grep -v security | head -n1 || true)
    [[ -n $uri ]] || skip "no Debian mirror in the apt sources"

    local work="$headers.fetch"
    rm -rf "$work"
    trap 'rm -rf "$headers.fetch"' EXIT
    mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/parts" \
             "$work/apt/preferences.d" "$work/unpacked"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [[ -f $keyring ]] || skip "no Debian archive keyring at $keyring"
    echo "deb [signed-by=$keyring] $uri sid main" > "$work/apt/sources.list"
    local apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
                    -o "Dir::Etc::SourceParts=$work/apt/parts"
                    -o "Dir::Etc::PreferencesParts=$work/apt/preferences.d"
                    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt"
                    -o "Dir::Cache::Archives=$work/apt/archives"
                    -o "Acquire::Languages=none" -o "APT::Sandbox::User=root")
    log "fetching $package from sid (once per machine)"
    apt-get "${apt_opts[@]}" update -qq --error-on=any >"$work/update.log" 2>&1 \
        || skip "apt-get update of sid failed ($(grep -m1 -E '^[EW]:' "$work/update.log"))"
    (cd "$work" && apt-get "${apt_opts[@]}" download "$package" >"$work/download.log" 2>&1) \
        || skip "could not download $package from sid ($(tail -n1 "$work/download.log"))"
    local deb
    deb=$(ls "$work"/"$package"_*.deb)
    dpkg-deb -x "$deb" "$work/unpacked"
    [[ -f $work/unpacked/usr/include/python3.14/Python.h ]] \
        || die "$(basename "$deb") has no usr/include/python3.14/Python.h"
    # Only the headers are kept (the package also holds a 20 MB static library).
    mkdir -p "$work/headers"
    mv "$work/unpacked/usr/include" "$work/headers/include"
    basename "$deb" .deb > "$work/headers/VERSION"
    rm -rf "$headers"
    mv "$work/headers" "$headers"
    rm -rf "$work"
}

mkdir -p "$cache_root"
# Two checks at once (two work trees) fetch once: the second waits for the first.
exec 9>"$cache_root/py314-headers.lock"
flock 9
if [[ ! -f $headers/VERSION ]]; then
    fetch_headers
fi
flock -u 9
log "headers of $(cat "$headers/VERSION")"

database=$(ls -t "$here"/build/py-*/compile_commands.json 2>/dev/null | head -n1 || true)
[[ -n $database ]] || die "no build/py-*/compile_commands.json: run \`make build\` first"

python3 - "$database" "$here" "$headers/include" <<'PY'
"""Runs the extension's compile commands with the 3.14 headers in place of the
build's Python headers, -fsyntax-only and -Werror, two at a time."""
import concurrent.futures
import json
import os
import pathlib
import shlex
import subprocess
import sys
import time

database, root, include = sys.argv[1:]
root = pathlib.Path(root)
python_dir = root / "python"
python_includes = ["-isystem", f"{include}/python3.14", "-isystem", include]
variants = {"GIL": [], "free-threaded": ["-DPy_GIL_DISABLED=1"]}


def for_314(entry):
    """The entry's command with the Python include directory swapped for the
    3.14 headers, and without an output file."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, swapped, i = [], 0, 0
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-c") or arg == entry["file"]:
            i += 2 if arg == "-o" else 1
            continue
        if arg in ("-isystem", "-I") and i + 1 < len(args):
            flag, path = arg, args[i + 1]
            i += 2
        elif arg.startswith(("-isystem", "-I")) and arg not in ("-isystem", "-I"):
            flag = "-isystem" if arg.startswith("-isystem") else "-I"
            path = arg[len(flag):]
            i += 1
        else:
            out.append(arg)
            i += 1
            continue
        if (pathlib.Path(entry["directory"], path) / "Python.h").is_file():
            out += python_includes
            swapped += 1
        else:
            out += [flag, path]
    if swapped != 1:
        sys.exit(f"check-314: error: {entry['file']}: found {swapped} Python include "
                 "directories in its compile command, expected one")
    return out + ["-fsyntax-only", "-Werror"]


entries = {}
with open(database) as f:
    for entry in json.load(f):
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        if path.is_relative_to(python_dir):
            entries[path] = entry
sources = sorted(python_dir.rglob("*.cpp"))
missing = [str(p.relative_to(root)) for p in sources if p not in entries]
if missing:
    sys.exit(f"check-314: error: {database} has no command for {', '.join(missing)}: "
             "run `make build` to refresh it")

jobs = []
for source in sources:
    command = for_314(entries[source])
    for name, defines in variants.items():
        jobs.append((name, source, command + defines + [str(source)], entries[source]["directory"]))


def compile_one(job):
    name, source, command, directory = job
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return name, source, result


start = time.monotonic()
failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    for name, source, result in pool.map(compile_one, jobs):
        if result.returncode != 0:
            failed += 1
            print(f"check-314: {source.relative_to(root)} ({name}) does not compile:",
                  file=sys.stderr)
            sys.stderr.write(result.stdout + result.stderr)
elapsed = time.monotonic() - start
if failed:
    sys.exit(f"check-314: {failed} of {len(jobs)} compiles failed")
print(f"check-314: {len(sources)} sources compile clean against the 3.14 headers, GIL and "
      f"free-threaded ({len(jobs)} compiles, {elapsed:.0f} s)")
PY
