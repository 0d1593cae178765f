#!/usr/bin/env bash
# test-tsan.sh: runs the tests that start threads (pytest marker `threads`)
# under ThreadSanitizer, on a free-threaded CPython built with it
# (bootstrap-python-tsan.sh) and the extension built with it, in .venv-tsan.
# Any report not covered by CPython's own suppressions for its free-threaded
# build fails the run; its stacks are on stderr.
#
# Not part of `make test`: the interpreter takes long to build once, and the
# tests run several times slower under the sanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
venv=.venv-tsan

# One compiler for the interpreter and the extension: the module takes its
# sanitizer runtime from the interpreter.
if [[ -z "${TSAN_CC:-}" ]]; then
    if command -v clang >/dev/null && command -v clang++ >/dev/null; then
        TSAN_CC=$(command -v clang) TSAN_CXX=$(command -v clang++)
    else
        TSAN_CC=$(command -v gcc) TSAN_CXX=$(command -v g++)
    fi
fi
: "${TSAN_CXX:?set TSAN_CXX to the C++ compiler matching TSAN_CC}"
export TSAN_CC TSAN_CXX

interpreter=$(scripts/bootstrap-python-tsan.sh | tail -n1)
suppressions="$(dirname "$interpreter")/../share/tsan/suppressions_free_threading.txt"

# Setting up the environment and building run pip on the sanitized
# interpreter: those are not the code under test, so their reports are muted.
TSAN_OPTIONS=report_bugs=0 scripts/setup-venv.sh "$interpreter" "$venv"
TSAN_OPTIONS=report_bugs=0 CC=$TSAN_CC CXX=$TSAN_CXX \
    "$venv/bin/python" -m pip install -q --no-build-isolation \
    -C build-dir=build/py-tsan -C cmake.build-type=RelWithDebInfo \
    -C cmake.define.KORVEL_SANITIZE_THREAD=ON .

# halt_on_error stops at the first report, so a race fails the test run even
# when it happens in a child interpreter a test starts.
export TSAN_OPTIONS="suppressions=$suppressions halt_on_error=1 second_deadlock_stack=1"
exec "$venv/bin/python" -m pytest -q -p no:cacheprovider -m threads tests/python "$@"
