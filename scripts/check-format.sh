#!/usr/bin/env bash
# Checks that our C++ sources match the checked-in .clang-format, without
# changing any file: one line per file that would change, exit status 1 if any.
#   bash scripts/check-format.sh            # every source in src tests bench tools fuzz
#   bash scripts/check-format.sh FILE...    # only these files
#   PC_FORMAT_DIFF=1 bash scripts/check-format.sh FILE   # also show each difference
# To apply the formatter to a file: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  folders=()
  for d in src tests bench tools fuzz; do
    if [ -d "$d" ]; then folders+=("$d"); fi
  done
  mapfile -t files < <(find "${folders[@]}" -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' -o -name '*.cc' \) | sort)
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no files"
  exit 0
fi

# Four files at a time; each prints its own line when it differs.
check_one='
  if [ "${PC_FORMAT_DIFF:-0}" = "1" ]; then
    clang-format --dry-run --Werror "$1" || echo "check-format: $1 differs from .clang-format"
  elif ! clang-format --dry-run --Werror "$1" 2>/dev/null; then
    echo "check-format: $1 differs from .clang-format"
  fi'
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P 4 bash -c "$check_one" check-format | sort)
failed=0
if [ -n "$report" ]; then
  echo "$report"
  failed=$(grep -c '^check-format: .* differs' <<<"$report" || true)
fi

if [ "$failed" -gt 0 ]; then
  echo "check-format: $failed of ${#files[@]} files need clang-format"
  exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
