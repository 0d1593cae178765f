#!/usr/bin/env bash
# setup-venv.sh INTERPRETER VENV_DIR: creates the virtual environment (once)
# and installs the test dependencies into it when requirements changed.
set -euo pipefail
interpreter=$1
venv=$2
here=$(cd "$(dirname "$0")/.." && pwd)
requirements="$here/tests/requirements.txt"

if [[ ! -x "$venv/bin/python" ]]; then
    echo "setup-venv: creating $venv with $interpreter" >&2
    "$interpreter" -m venv "$venv"
fi
stamp="$venv/.requirements.sha"
want=$(sha256sum "$requirements" | cut -d' ' -f1)
if [[ ! -f "$stamp" || $(cat "$stamp") != "$want" ]]; then
    echo "setup-venv: installing test dependencies into $venv" >&2
    "$venv/bin/python" -m pip install -q --upgrade pip >&2
    "$venv/bin/python" -m pip install -q --prefer-binary -r "$requirements" >&2
    echo "$want" > "$stamp"
fi
