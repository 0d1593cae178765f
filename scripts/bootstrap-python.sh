#!/usr/bin/env bash
# Finds or builds a free-threaded CPython for the test suite and prints its path
# on the last line of stdout.
#
# Order of preference:
#   1. $KORVEL_PYTHON, if set;
#   2. python3.14t or python3.13t on PATH;
#   3. a CPython 3.13 built with --disable-gil from Debian's source package,
#      cached outside the repository (reused on later runs).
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
command -v apt-get >/dev/null || die "apt-get is needed to fetch the CPython source package"

# The source URI is read from the machine's own apt configuration so that no
# mirror is written down here.
source_line='^(URIs:[[:space:]]*|deb[[:space:]]+)(\[[^]]*\][[:space:]]*)?https?://[^[:space:]]+'
uri=$(grep -hoE "$source_line" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources 2>/dev/null \
      | grep -oE 'https?://[^[:space:]]+' | grep -v security | head -n1 || true)
[[ -n "$uri" ]] || die "could not read a Debian mirror from the apt sources"
log "source mirror read from apt sources"

work="$cache_root/build"
rm -rf "$work"; mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/parts"
cat > "$work/apt/sources.list" <<SRC
deb-src [trusted=yes] $uri trixie main
SRC
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
          -o "Dir::Etc::SourceParts=$work/apt/parts"
          -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache::Archives=$work/apt/archives"
          -o "APT::Sandbox::User=root")

log "installing build dependencies"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null || log "apt-get update failed (continuing)"
apt-get install -y -qq libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev libsqlite3-dev \
    libreadline-dev uuid-dev libncurses-dev libgdbm-dev pkg-config dpkg-dev >/dev/null \
    || die "could not install the build dependencies"

log "fetching the python3.13 source package"
apt-get "${apt_opts[@]}" update -qq || die "apt-get update of the deb-src list failed"
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only python3.13 >/dev/null) \
    || die "apt-get source python3.13 failed"
orig=$(ls "$work"/python3.13_*.orig.tar.* 2>/dev/null | head -n1)
[[ -n "$orig" ]] || die "no .orig tarball was downloaded"
mkdir -p "$work/src" && tar -xf "$orig" -C "$work/src" --strip-components=1

log "configuring and building (this takes a few minutes)"
cd "$work/src"
./configure --disable-gil --with-ensurepip=install --prefix="$prefix" >"$work/configure.log" 2>&1 \
    || die "configure failed; see $work/configure.log"
make -j"$(nproc)" >"$work/make.log" 2>&1 || die "make failed; see $work/make.log"
make install >"$work/install.log" 2>&1 || die "make install failed; see $work/install.log"

is_free_threaded "$interpreter" || die "built interpreter at $interpreter is not free-threaded"
rm -rf "$work"
log "built $interpreter"
echo "$interpreter"
