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

"$build/tools/show_bbs" "$demo/KVOT.CFG" > "$demo/before.txt"
echo "---- before the run ----"
cat "$demo/before.txt"
echo

echo "---- the live polls (kvotpoll) ----"
"$build/src/poll_viewer/kvotpoll" "$demo/KVOT.CFG"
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
echo

"$build/tools/show_bbs" "$demo/KVOT.CFG" > "$demo/after.txt"
echo "---- what changed (- before the run, + after it) ----"
echo "Door users missing from the BBS are removed; the withdrawn question and the questions"
echo "older than 30 days are packed out, and the votes move with the questions after them;"
echo "BBS users who still owe a mandatory vote gain the flags A1 and D8."
diff -U 100 "$demo/before.txt" "$demo/after.txt" | tail -n +3 || true
echo

kvotmsg="$build/src/message_reader/kvotmsg"
area='C:\MSGBASE\OLDQUEST'
echo "---- the reports posted to the JAM area $area (kvotmsg list jam $area) ----"
"$kvotmsg" list jam "$area"
echo
echo "---- the first report (kvotmsg read jam $area 1) ----"
"$kvotmsg" read jam "$area" 1
