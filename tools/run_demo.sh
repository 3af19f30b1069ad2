#!/usr/bin/env bash
# make demo: build a sample BBS under the build tree, run ztk on it, show what it did.
set -euo pipefail
build=${1:-build}
demo="$build/demo"
rm -rf "$demo"
"$build/tools/make_demo_bbs" "$demo"
export KVOT_DRIVES="C=$(cd "$demo" && pwd)"
echo "Sample BBS written to $demo (drive C: is mapped to it by KVOT_DRIVES)."
echo
set +e
"$build/src/maintenance/ztk" "$demo/KVOT.CFG"
code=$?
set -e
echo
echo "ztk ended with exit code $code."
echo
echo "---- maintenance log ($demo/logs/ZTK.LOG) ----"
cat "$demo/logs/ZTK.LOG"
