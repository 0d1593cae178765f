#!/usr/bin/env bash
# check-format.sh [--fix]: the C++ sources follow .clang-format, and every
# source line (C++, Python, shell, CMake, Makefile) keeps to 100 columns.
# With --fix, clang-format rewrites the C++ files in place first.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=100
formatter=$(command -v clang-format || command -v clang-format-14 || true)
[[ -n "$formatter" ]] || { echo "check-format: clang-format is not installed" >&2; exit 1; }

mapfile -t cxx < <(git ls-files '*.cpp' '*.h')
mapfile -t other < <(git ls-files '*.py' '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
                       'Makefile' '.ci/run')

if [[ ${1:-} == --fix ]]; then
    "$formatter" -i "${cxx[@]}"
fi

status=0
if ! "$formatter" --dry-run --Werror "${cxx[@]}" 2>/tmp/check-format.$$; then
    grep -E '^[^ ].*: (error|warning):' /tmp/check-format.$$ | cut -d: -f1 | sort | uniq -c \
        | sed 's/^/check-format: not clang-formatted: /' >&2
    status=1
fi
rm -f /tmp/check-format.$$
# Display columns, as clang-format counts them: wide (CJK) characters take two.
long=$(python3 - "$limit" "${cxx[@]}" "${other[@]}" <<'PY'
import sys, unicodedata
limit = int(sys.argv[1])
for path in sys.argv[2:]:
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            width = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
            if width > limit:
                print(f"{path}:{number}: {width} columns")
PY
)
if [[ -n "$long" ]]; then
    echo "$long" | sed 's/^/check-format: too long: /' >&2
    status=1
fi
[[ $status -eq 0 ]] &&
    echo "check-format: ${#cxx[@]} C++ files formatted, every line within $limit columns"
exit $status
