#!/usr/bin/env bash
# test-wheel.sh INTERPRETER DIST_DIR VENV_DIR: installs the wheel for
# INTERPRETER from DIST_DIR into a virtual environment made afresh at VENV_DIR
# and runs the pytest suite against it, the way a user who installs the wheel
# gets the package: no source tree on the import path, and no compiler or CMake
# on PATH, so nothing can be built or picked up from the checkout behind the
# wheel's back. Extra pytest arguments come from $PYTEST_ARGS.
set -euo pipefail

log() { echo "test-wheel: $*" >&2; }
die() { echo "test-wheel: error: $*" >&2; exit 1; }

[[ $# -eq 3 ]] || die "usage: test-wheel.sh INTERPRETER DIST_DIR VENV_DIR"
interpreter=$1
dist=$(cd "$2" && pwd)
venv=$3
here=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$venv"
"$interpreter" -m venv "$venv"
venv=$(cd "$venv" && pwd)
python="$venv/bin/python"
# Only wheels: pip takes the one whose tags fit this interpreter, and --no-index
# keeps it from falling back to a source build of a package by the same name.
"$python" -m pip install -q --no-index --only-binary :all: --find-links "$dist" korvel >&2
# The test dependencies without the build tools: the wheel must not need them.
requirements="$venv/test-requirements.txt"
grep -vE '^[[:space:]]*(scikit-build-core|cmake|ninja)([^[:alnum:]_.-]|$)' \
    "$here/tests/requirements.txt" > "$requirements"
"$python" -m pip install -q --prefer-binary -r "$requirements" >&2

# A copy of the tests in a layout like the checkout's, minus python/: the
# tests' own relative paths (bench/make_corpus.py, ../shared) still resolve,
# and no directory on the import path holds the package's source.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/korvel"
mkdir -p "$tree/tests" "$tree/bench" "$work/bin"
# Every folder of tests/ but the C++ ones (the typing checks read tests/typing).
for dir in "$here"/tests/*/; do
    case $(basename "$dir") in core | conformance) continue ;; esac
    cp -r "$dir" "$tree/tests/"
done
cp "$here/bench/make_corpus.py" "$tree/bench/"
cp "$here/pyproject.toml" "$tree/"  # pytest's settings: markers, timeouts
for extra in docs examples mkdocs.yml README.md; do
    [[ -e $here/$extra ]] && cp -r "$here/$extra" "$tree/"
done
[[ -d $here/../shared ]] && ln -s "$(cd "$here/../shared" && pwd)" "$work/shared"
find "$tree" -name __pycache__ -prune -exec rm -rf {} +

# PATH holds the venv's interpreter and entry point and nothing else: the tests
# start subprocesses only through sys.executable.
for tool in python python3 korvel; do
    ln -s "$venv/bin/$tool" "$work/bin/$tool"
done
for tool in cc c++ gcc g++ clang clang++ cmake ninja; do
    if PATH="$work/bin" command -v "$tool" >/dev/null; then die "$tool is on the test PATH"; fi
done

# The checks run in the process that then runs pytest, so they hold for the
# very module the tests import: it comes from the venv, it keeps the GIL off,
# and every shared library it brought in is the wheel's own, the interpreter's,
# or part of the manylinux baseline (the C and C++ runtimes).
check_and_run='
import os, sys

def mapped():
    with open("/proc/self/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps if line.count(" ") >= 5
                and "/" in line}

venv = os.path.realpath(sys.prefix)
before = mapped()
import korvel
where = os.path.realpath(korvel.__file__)
if not where.startswith(venv + os.sep):
    sys.exit(f"test-wheel: korvel was imported from {where}, not from {venv}")
if hasattr(sys, "_is_gil_enabled") and sys._is_gil_enabled():
    sys.exit("test-wheel: importing korvel enabled the GIL")
baseline = ("libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "libpthread.so", "libdl.so",
            "librt.so", "ld-linux")
roots = (venv + os.sep, os.path.realpath(sys.base_prefix) + os.sep)
loaded = [os.path.realpath(p) for p in mapped() - before]
foreign = [p for p in loaded
           if not p.startswith(roots) and not os.path.basename(p).startswith(baseline)]
if foreign:
    sys.exit(f"test-wheel: korvel loaded libraries from outside the wheel: {foreign}")
bundled = os.path.join(os.path.dirname(os.path.dirname(where)), "korvel.libs")
if os.path.isdir(bundled) and not any(p.startswith(bundled + os.sep) for p in loaded):
    sys.exit(f"test-wheel: none of the libraries in {bundled} was loaded")
print(f"test-wheel: korvel from {where}; GIL off; shared libraries from the wheel:",
      sorted(os.path.basename(p) for p in loaded if p.startswith(venv + os.sep)), flush=True)

import pytest
sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "tests/python", *sys.argv[1:]]))
'
log "running the tests in $tree against $venv"
cd "$tree"
# -P: the working directory is not put on sys.path (nothing there to import
# anyway); PYTHON_GIL unset so the interpreter's default is what is checked.
# shellcheck disable=SC2086
env -u PYTHONPATH -u PYTHON_GIL -u PYTHONHOME PATH="$work/bin" PYTHONNOUSERSITE=1 \
    "$python" -P -c "$check_and_run" ${PYTEST_ARGS:-}
