#!/usr/bin/env bash
# build-wheel.sh VENV OUT_DIR: builds the wheel for VENV's interpreter and
# repairs it with auditwheel, so that every shared library the extension links
# beyond the manylinux baseline (libre2) is copied into the wheel and found
# through the extension's RPATH. The repaired wheel replaces any earlier one
# for the same interpreter in OUT_DIR.
#
# The build reuses scikit-build-core's build directory (build/py-<tag>, set in
# pyproject.toml), which `make build` shares, so a rebuild compiles only what
# changed.
set -euo pipefail

log() { echo "build-wheel: $*" >&2; }
die() { echo "build-wheel: error: $*" >&2; exit 1; }

[[ $# -eq 2 ]] || die "usage: build-wheel.sh VENV OUT_DIR"
venv=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
python="$(cd "$venv" && pwd)/bin/python"
[[ -x $python ]] || die "$python is not an executable"
out=$(mkdir -p "$out" && cd "$out" && pwd)

# auditwheel 6.8 refuses Debian bookworm's patchelf (0.14.3); 6.7 repairs
# correctly with it (the repaired extension's NEEDED entry and RPATH are checked
# below, whatever the versions).
auditwheel_version=6.7.0
installed=$("$python" -c 'import importlib.metadata as m; print(m.version("auditwheel"))' \
            2>/dev/null || true)
if [[ $installed != "$auditwheel_version" ]]; then
    log "installing auditwheel $auditwheel_version into $venv"
    "$python" -m pip install -q "auditwheel==$auditwheel_version" >&2
fi
command -v patchelf >/dev/null || die "patchelf is missing: run scripts/install-system-deps.sh"

raw="$here/build/wheel-raw"
rm -rf "$raw" && mkdir -p "$raw"
(cd "$here" && "$python" -m pip wheel -q --no-build-isolation --no-deps -w "$raw" .) >&2
wheel=$(ls "$raw"/korvel-*.whl)

log "auditwheel show, before repair:"
"$python" -m auditwheel show "$wheel" 2>&1 | grep -v '^INFO:' | sed 's/^/    /' >&2

# Only this interpreter's earlier wheel is replaced: wheels of other
# interpreters in OUT_DIR stay.
python_tag=$(basename "$wheel" | cut -d- -f3,4)
rm -f "$out"/korvel-*-"$python_tag"-*.whl
repaired_dir="$raw/repaired"
# --plat auto picks the most widely compatible manylinux policy that this
# machine's libraries allow.
if ! repair_log=$("$python" -m auditwheel repair --plat auto -w "$repaired_dir" "$wheel" 2>&1)
then
    echo "$repair_log" >&2
    die "auditwheel repair failed"
fi
repaired=$(ls "$repaired_dir"/korvel-*.whl)

log "auditwheel show, after repair:"
"$python" -m auditwheel show "$repaired" 2>&1 | grep -v '^INFO:' | sed 's/^/    /' >&2

# A patchelf that mishandles the rename leaves the extension asking for the
# system library by its old name, which still loads here (the library is
# installed) and fails everywhere else; so the copied libraries are checked by
# name, not by loading.
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
(cd "$check" && "$python" -m zipfile -e "$repaired" .)
extension=$(ls "$check"/korvel/_core*.so)
needed=$(readelf -d "$extension" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
rpath=$(readelf -d "$extension" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
for lib in "$check"/korvel.libs/*; do
    [[ -e $lib ]] || continue
    name=$(basename "$lib")
    grep -qxF "$name" <<<"$needed" || die "the extension does not ask for the copied $name"
done
if compgen -G "$check/korvel.libs/*" >/dev/null; then
    [[ $rpath == *'$ORIGIN/../korvel.libs'* ]] || die "the extension's RPATH is '$rpath'"
fi

bundled=$(cd "$check" && ls korvel.libs 2>/dev/null | tr '\n' ' ')
log "copied into the wheel: ${bundled:-nothing}"
mv "$repaired" "$out/"
log "wrote $out/$(basename "$repaired") ($(du -k "$out/$(basename "$repaired")" | cut -f1) KiB)"
