#!/usr/bin/env bash
# Formats the project's own C++ with the root .clang-format.
#
#   scripts/format.sh              rewrites every file that differs
#   scripts/format.sh --check      changes nothing; lists the files that
#                                  differ and exits 1 when there is one
#   scripts/format.sh [--check] FILE...   the same for the given files only
#
# The files are those git tracks under src, tests, bench, server and tools
# (the project has no third-party or generated C++ in the tree; what the
# build generates lives under build/, which is never looked at). The
# clang-format binary is QV_CLANG_FORMAT, else clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="${QV_CLANG_FORMAT:-clang-format}"
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- src tests bench server tools |
    grep -E '\.(cpp|cc|cxx|h|hh|hpp)$')
fi
[ ${#files[@]} -gt 0 ] || exit 0

jobs="${QV_JOBS:-$(nproc)}"
if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 20 "$clang_format" -i --style=file
  exit 0
fi

# One line per file that would change; --dry-run prints the replacements
# clang-format would make, so a file differs when it prints any.
differing=$(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -n 1 sh -c '
    if "$0" --style=file --dry-run "$1" 2>&1 | grep -q .; then echo "$1"; fi
  ' "$clang_format" | sort)
if [ -n "$differing" ]; then
  printf '%s\n' "$differing"
  echo "format: $(printf '%s\n' "$differing" | wc -l) of ${#files[@]} files differ from .clang-format (scripts/format.sh rewrites them)" >&2
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
