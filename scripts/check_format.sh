#!/usr/bin/env bash
# Checks that every C and C++ file of src, tests and bench is formatted as .clang-format says.
# Needs no build; exits non-zero and names the places when a file is not.
#   scripts/check_format.sh          check
#   scripts/check_format.sh --fix    format the files in place instead
set -euo pipefail
cd "$(dirname "$0")/.."
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find src tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run -Werror "${files[@]}"
fi
