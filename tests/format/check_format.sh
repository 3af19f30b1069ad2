#!/usr/bin/env bash
# The tree is formatted as .clang-format says (Google style, 100 columns), by clang-format 14,
# the version of Debian 12: other versions break some lines differently.
#
#   check_format.sh SOURCE_DIR
#
# Lists every C++ file that clang-format would change and fails; exits 77 (skipped) when
# clang-format 14 is not installed.
set -uo pipefail
cd "$1" || exit 2

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -q 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "clang-format 14 is not installed (Debian package clang-format): the format is not checked"
  exit 77
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests tools bench -name '*.cpp' -o -name '*.h' | sort)
fi
existing=()
for file in "${files[@]}"; do
  [ -f "$file" ] && existing+=("$file")
done
# One call for all the files; each place it would change is told as "FILE:LINE:COLUMN: error".
mapfile -t unformatted < <("$formatter" --dry-run --Werror "${existing[@]}" 2>&1 |
                            sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted by $formatter (run: $formatter -i FILE):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "${#existing[@]} files formatted as .clang-format says"
