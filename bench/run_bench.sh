#!/usr/bin/env bash
# make bench: a full ztk run over a Remote Access 2.0 BBS of 65,535 users (66 MB USERS.BBS),
# 1000 door users and 30 questions, timed beside a cp of the same USERS.BBS.
# Targets: ztk at most 1.5 times as long as cp, peak resident set under 16 MB.
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
data="$build/bench-data"
timer="$build/bench/time_command"
ztk="$build/src/maintenance/ztk"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cp_times=() ztk_times=() ztk_rss=()
for round in $(seq "$rounds"); do
  rm -rf "$data"
  "$build/bench/make_bench_bbs" "$data"
  sync
  # cp reads the same USERS.BBS (in the page cache, as ztk finds it) and writes a copy.
  read -r seconds _ < <("$timer" cp "$data/ra/USERS.BBS" "$data/USERS.COPY" 2>&1 >/dev/null)
  cp_times+=("$seconds")
  rm -f "$data/USERS.COPY"
  set +e
  timing=$("$timer" "$ztk" "$data/KVOT.CFG" 2>&1 >/dev/null)
  code=$?
  set -e
  if [ "$code" -ne 0 ]; then
    echo "ztk ended with exit code $code:" >&2
    cat "$data/logs/ZTK.LOG" >&2
    exit 1
  fi
  read -r seconds rss <<<"$timing"
  ztk_times+=("$seconds")
  ztk_rss+=("$rss")
  printf 'round %d: cp %.3f s, ztk %.3f s, ztk peak RSS %d kB\n' "$round" "${cp_times[-1]}" \
    "$seconds" "$rss"
done

echo
echo "ztk log of the last round:"
sed 's/^/  /' "$data/logs/ZTK.LOG"
cp_median=$(printf '%s\n' "${cp_times[@]}" | median)
ztk_median=$(printf '%s\n' "${ztk_times[@]}" | median)
rss_max=$(printf '%s\n' "${ztk_rss[@]}" | sort -n | tail -1)
echo
awk -v cp="$cp_median" -v ztk="$ztk_median" -v rss="$rss_max" 'BEGIN {
  ratio = ztk / cp
  printf "median of %d rounds: cp %.3f s, ztk %.3f s, ratio ztk/cp %.2f (target at most 1.5)\n", \
    '"$rounds"', cp, ztk, ratio
  printf "ztk peak RSS %.1f MB (target under 16 MB)\n", rss / 1024
}'
rm -rf "$data"
