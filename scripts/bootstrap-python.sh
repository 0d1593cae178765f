#!/usr/bin/env bash
# Finds or builds a free-threaded CPython for the test suite and prints its path
# on the last line of stdout.
#
# Order of preference:
#   1. $KORVEL_PYTHON, if set;
#   2. python3.14t or python3.13t on PATH;
#   3. a CPython 3.13 built with --disable-gil from Debian's source package
#      (scripts/build-cpython.sh), cached outside the repository (reused on
#      later runs).
set -euo pipefail

log() { echo "bootstrap-python: $*" >&2; }
die() { echo "bootstrap-python: error: $*" >&2; exit 1; }

is_free_threaded() {
    "$1" -c 'import sys, sysconfig
sys.exit(0 if sysconfig.get_config_var("Py_GIL_DISABLED") else 1)' 2>/dev/null
}

if [[ -n "${KORVEL_PYTHON:-}" ]]; then
    [[ -x "$KORVEL_PYTHON" ]] || die "KORVEL_PYTHON=$KORVEL_PYTHON is not an executable"
    log "using \$KORVEL_PYTHON ($KORVEL_PYTHON)"
    echo "$KORVEL_PYTHON"; exit 0
fi

for candidate in python3.14t python3.13t; do
    if path=$(command -v "$candidate" 2>/dev/null) && is_free_threaded "$path"; then
        log "using $path from PATH"
        echo "$path"; exit 0
    fi
done

cache_root="${KORVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvel}"
prefix="$cache_root/cpython-3.13t"
interpreter="$prefix/bin/python3.13t"

if [[ -x "$interpreter" ]] && is_free_threaded "$interpreter"; then
    log "using cached $interpreter"
    echo "$interpreter"; exit 0
fi

log "no free-threaded interpreter found; building CPython 3.13t into $prefix"
"$(dirname "$0")/build-cpython.sh" "$prefix" --disable-gil

is_free_threaded "$interpreter" || die "built interpreter at $interpreter is not free-threaded"
log "built $interpreter"
echo "$interpreter"
