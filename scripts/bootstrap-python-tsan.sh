#!/usr/bin/env bash
# Finds or builds a free-threaded CPython 3.13 built with ThreadSanitizer, for
# `make test-tsan`, and prints its path on the last line of stdout. It is built
# once per machine into the bootstrap cache, beside the plain interpreter, with
# CPython's suppression file for its free-threaded build in share/tsan/.
#
# The interpreter and the extension must use the same sanitizer runtime: both
# are compiled with $TSAN_CC / $TSAN_CXX (clang by default, else gcc; the
# Makefile passes the same pair to the extension build).
set -euo pipefail

log() { echo "bootstrap-python-tsan: $*" >&2; }
die() { echo "bootstrap-python-tsan: error: $*" >&2; exit 1; }

cache_root="${KORVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvel}"
prefix="$cache_root/cpython-3.13t-tsan"
interpreter="$prefix/bin/python3.13t"
suppressions="$prefix/share/tsan/suppressions_free_threading.txt"

is_sanitized_free_threaded() {
    "$1" -c 'import sys, sysconfig
v = sysconfig.get_config_var
flags = v("CONFIG_ARGS") + v("CFLAGS")
sys.exit(0 if v("Py_GIL_DISABLED") and "-fsanitize=thread" in flags else 1)' \
        2>/dev/null
}

if [[ -x "$interpreter" && -f "$suppressions" ]] && is_sanitized_free_threaded "$interpreter"; then
    log "using cached $interpreter"
    echo "$interpreter"; exit 0
fi

cc=${TSAN_CC:-$(command -v clang || command -v gcc)}
[[ -n "$cc" ]] || die "no C compiler found"
log "building CPython 3.13t with ThreadSanitizer ($cc) into $prefix"
rm -rf "$prefix"
# No optimisation beyond -O1 keeps the reports' stacks readable; no PGO/LTO.
# The build runs the new interpreter (module checks, ensurepip): a report there
# is CPython's and must not fail the build, so reports do not set the exit code.
TSAN_OPTIONS=exitcode=0 CC=$cc OPT="-DNDEBUG -g -O1" "$(dirname "$0")/build-cpython.sh" "$prefix" \
    --disable-gil --with-thread-sanitizer

is_sanitized_free_threaded "$interpreter" \
    || die "built interpreter at $interpreter is not free-threaded with ThreadSanitizer"
log "built $interpreter"
echo "$interpreter"
