#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format
# says. Fix with: clang-format -i $(git ls-files '*.cpp' '*.h')
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is missing (./setup installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests tools bench tabulo -name '*.cpp' -o -name '*.h')
bad=0
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "check-format: not formatted: $f" >&2
    bad=1
  fi
done
if [ $bad -eq 0 ]; then echo "check-format: ${#files[@]} files formatted"; fi
exit $bad
