#!/usr/bin/env bash
# Every quoted include in src/ names its header from the top of src/, by its layer's folder and
# without "..": the compiler looks for a quoted include beside the including file before the
# include root, so a name relative to the file ("ui/menu.h" in platform/, "../maintenance/...")
# would reach past the layers the root allows.
#
#   includes_from_root_test.sh SOURCE_DIR
set -uo pipefail
cd "$1/src" || exit 2

folders=$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort | paste -sd '|')
bad=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.cpp' --include='*.h' . |
      grep -vE "#[[:space:]]*include[[:space:]]*\"($folders)/[^\"]+\"" ;
      grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./' \
        --include='*.cpp' --include='*.h' .)
if [ -n "$bad" ]; then
  echo "Includes not named from the top of src/ (folder/header.h, no ..):"
  echo "$bad"
  exit 1
fi
echo "every quoted include in src/ is named from the top of src/"
