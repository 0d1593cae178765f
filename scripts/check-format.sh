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
long=$(awk -v limit=$limit 'length($0) > limit { print FILENAME ":" FNR ": " length($0) " columns" }' \
           "${cxx[@]}" "${other[@]}")
if [[ -n "$long" ]]; then
    echo "$long" | sed 's/^/check-format: too long: /' >&2
    status=1
fi
[[ $status -eq 0 ]] && echo "check-format: ${#cxx[@]} C++ files formatted, every line within $limit columns"
exit $status
