#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, if any is missing:
# GoogleTest for the core tests, libyaml for the parser benchmark's peer, RE2 for
# the patterns of custom schemas, patchelf for auditwheel (`make wheel` copies
# RE2 into the wheel), and any further packages named as arguments (`make
# format` asks for clang-format).
set -euo pipefail
needed=(libgtest-dev libyaml-dev libre2-dev patchelf "$@")
missing=()
for pkg in "${needed[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "install-system-deps: installing ${missing[*]}" >&2
if [[ $(id -u) -ne 0 ]]; then
    echo "install-system-deps: need root to install ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null 2>&1 || true
apt-get install -y -qq "${missing[@]}" >/dev/null
