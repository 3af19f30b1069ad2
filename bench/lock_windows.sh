#!/usr/bin/env bash
# make bench, the door's and the BBS's waits: a packing night over the benchmark's BBS (65,535
# users, 1000 door users, 30 questions of which two have expired into a JAM area), run under
# lock_watch, which tests the records of KVOT1.DAT, KVOT2.DAT and USERS.BBS for locks as a door
# node would and keeps the longest time each stayed locked.  Once on the plain disk and once with
# every flush made 20 ms slower (slow_flush.so preloaded), as a cheap SD card or a busy shared
# disk makes it.  Targets: the data files' longest window grows by at most 4 flushes + 15 ms
# (95 ms), USERS.BBS's by at most 15 ms.  The flushes of one night are listed in their order.
#
#   lock_windows.sh BUILD
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
slow_ms=${SLOW_FLUSH_MS:-20}
data="$build/bench-data"
ztk="$build/src/maintenance/ztk"
watch="$build/bench/lock_watch"
preload="$(cd "$build/bench" && pwd)/slow_flush.so"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A longest
for delay in 0 "$slow_ms"; do
  data_times=() users_times=()
  for round in $(seq "$rounds"); do
    rm -rf "$data"
    "$build/bench/make_bench_bbs" --expired-into-jam "$data"
    sync
    log=""
    [ "$delay" = 0 ] && [ "$round" = 1 ] && log="$data/flushes.txt"
    set +e
    windows=$(LD_PRELOAD="$preload" KVOT_SLOW_FLUSH_MS="$delay" KVOT_FLUSH_LOG="$log" \
      "$watch" "$data/kvot/KVOT1.DAT" "$data/kvot/KVOT2.DAT" "$data/ra/USERS.BBS" -- \
      "$ztk" "$data/KVOT.CFG")
    code=$?
    set -e
    if [ "$code" -ne 0 ]; then
      echo "ztk ended with exit code $code:" >&2
      cat "$data/logs/ZTK.LOG" >&2
      exit 1
    fi
    data_ms=$(awk '$1 ~ /KVOT[12]\.DAT$/ && $2 > m { m = $2 } END { print m + 0 }' <<<"$windows")
    users_ms=$(awk '$1 ~ /USERS\.BBS$/ { print $2 }' <<<"$windows")
    data_times+=("$data_ms")
    users_times+=("$users_ms")
    printf 'flushes +%d ms, round %d: KVOT1.DAT/KVOT2.DAT longest window %.1f ms, USERS.BBS %.1f ms\n' \
      "$delay" "$round" "$data_ms" "$users_ms"
    if [ -n "$log" ]; then
      root=$(cd "$data" && pwd)
      flush_list=$(awk -v root="$root/" '{ sub(root, "", $2); printf "  %3d  %s\n", NR, $2 }' "$log")
    fi
  done
  longest[data,$delay]=$(printf '%s\n' "${data_times[@]}" | median)
  longest[users,$delay]=$(printf '%s\n' "${users_times[@]}" | median)
done
rm -rf "$data"

echo
echo "the flushes of a packing night with a JAM area, in their order:"
printf '%s\n' "$flush_list"
awk -v dp="${longest[data,0]}" -v ds="${longest[data,$slow_ms]}" \
    -v up="${longest[users,0]}" -v us="${longest[users,$slow_ms]}" -v slow="$slow_ms" 'BEGIN {
  printf "median longest lock window of KVOT1.DAT/KVOT2.DAT: %.1f ms, with flushes +%d ms %.1f ms: grows by %.1f ms (target at most %d)\n", \
    dp, slow, ds, ds - dp, 4 * slow + 15
  printf "median longest lock window of USERS.BBS: %.1f ms, with flushes +%d ms %.1f ms: grows by %.1f ms (target at most 15)\n", \
    up, slow, us, us - up
}'
