#!/usr/bin/env bash
# build-cpython.sh PREFIX [CONFIGURE_ARGS...]: builds CPython 3.13 from
# Debian's source package and installs it into PREFIX. The source is fetched,
# built in a work directory beside PREFIX and removed afterwards; the caller
# decides whether a build is needed (bootstrap-python.sh,
# bootstrap-python-tsan.sh). The compiler is taken from $CC as configure does.
#
# A build configured --with-thread-sanitizer also keeps CPython's suppression
# file for its free-threaded build (Tools/tsan/suppressions_free_threading.txt)
# in PREFIX/share/tsan/, because the source tree is gone once this finishes.
set -euo pipefail

log() { echo "build-cpython: $*" >&2; }
die() { echo "build-cpython: error: $*" >&2; exit 1; }

[[ $# -ge 1 ]] || die "usage: build-cpython.sh PREFIX [CONFIGURE_ARGS...]"
prefix=$1; shift
command -v apt-get >/dev/null || die "apt-get is needed to fetch the CPython source package"

# The source URI is read from the machine's own apt configuration so that no
# mirror is written down here.
source_line='^(URIs:[[:space:]]*|deb[[:space:]]+)(\[[^]]*\][[:space:]]*)?https?://[^[:space:]]+'
uri=$(grep -hoE "$source_line" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources 2>/dev/null \
      | grep -oE 'https?://[^[:space:]]+' | grep -v security | head -n1 || true)
[[ -n "$uri" ]] || die "could not read a Debian mirror from the apt sources"
log "source mirror read from apt sources"

# One work directory per prefix, so two builds (the plain interpreter and the
# sanitized one) never remove each other's work.
work="$prefix.build"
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

log "configuring ($*) and building (this takes a while)"
cd "$work/src"
./configure --with-ensurepip=install --prefix="$prefix" "$@" >"$work/configure.log" 2>&1 \
    || die "configure failed; see $work/configure.log"
make -j"$(nproc)" >"$work/make.log" 2>&1 || die "make failed; see $work/make.log"
make install >"$work/install.log" 2>&1 || die "make install failed; see $work/install.log"

if [[ " $* " == *" --with-thread-sanitizer "* ]]; then
    suppressions=Tools/tsan/suppressions_free_threading.txt
    [[ -f $suppressions ]] || die "the source has no $suppressions"
    mkdir -p "$prefix/share/tsan" && cp "$suppressions" "$prefix/share/tsan/"
fi

rm -rf "$work"
log "installed into $prefix"
