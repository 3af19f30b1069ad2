#!/usr/bin/env bash
# The listings of make bench, side by side in one run: kvotmsg list over a JAM area of 50,000
# messages, over a Hudson base of 30,000 messages on all its boards, and over a Fido *.MSG
# directory of 5,000 messages named in upper case (N.MSG, as DOS programs write them) and of
# the same messages named in lower case.  Each is timed beside a cat of the base's files in the
# same round (both find them in the page cache).  Targets: each listing at most 8 times as long
# as its cat (the lower-case Fido directory about once), peak resident set under 16 MB.
#
#   bash bench/run_listing_bench.sh BUILD_DIRECTORY
#
# The bases are made on a memory file system where there is one (saving flushes every message).
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
timer="$build/bench/time_command"
kvotmsg="$build/src/message_reader/kvotmsg"
jam_messages=${LIST_JAM_MESSAGES:-50000}
hudson_messages=${LIST_HUDSON_MESSAGES:-30000}
fido_messages=${LIST_FIDO_MESSAGES:-5000}

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  data=$(mktemp -d /dev/shm/kvot-listings.XXXXXX)
else
  data=$(mktemp -d "$build/bench-listings.XXXXXX")
fi
trap 'rm -rf "$data"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir -p "$data/jam" "$data/hudson" "$data/fido-upper" "$data/fido-lower"
"$build/bench/make_bench_jam" "$data/jam/area" "$jam_messages"
"$build/bench/make_bench_hudson" "$data/hudson" "$hudson_messages"
"$build/bench/make_bench_fido" --upper-case "$data/fido-upper" "$fido_messages"
"$build/bench/make_bench_fido" "$data/fido-lower" "$fido_messages"

# name|messages|kvotmsg arguments|files that cat reads (a shell pattern)
cases=(
  "jam|$jam_messages|list jam $data/jam/area|$data/jam/area.*"
  "hudson, all boards|$hudson_messages|list hudson $data/hudson/|$data/hudson/*.BBS"
  "fido, N.MSG|$fido_messages|list fido $data/fido-upper/|$data/fido-upper/*.MSG"
  "fido, N.msg|$fido_messages|list fido $data/fido-lower/|$data/fido-lower/*.msg"
)

# Every listing must show every message.
for entry in "${cases[@]}"; do
  IFS='|' read -r name messages arguments _ <<<"$entry"
  # shellcheck disable=SC2086
  listed=$("$kvotmsg" $arguments | wc -l)
  [ "$listed" -eq "$messages" ] || { echo "kvotmsg $arguments listed $listed messages" >&2; exit 1; }
done

declare -A cat_times kvotmsg_times rss_max
for round in $(seq "$rounds"); do
  line="round $round:"
  for entry in "${cases[@]}"; do
    IFS='|' read -r name _ arguments files <<<"$entry"
    # shellcheck disable=SC2086
    read -r cat_seconds _ < <("$timer" cat $files 2>&1 >/dev/null)
    # shellcheck disable=SC2086
    read -r seconds rss < <("$timer" "$kvotmsg" $arguments 2>&1 >/dev/null)
    cat_times[$name]+="$cat_seconds "
    kvotmsg_times[$name]+="$seconds "
    [ "${rss_max[$name]:-0}" -ge "$rss" ] || rss_max[$name]=$rss
    line+=$(printf ' %s %.3f/%.3f s;' "$name" "$seconds" "$cat_seconds")
  done
  echo "$line (kvotmsg/cat)"
done

echo
for entry in "${cases[@]}"; do
  IFS='|' read -r name messages _ _ <<<"$entry"
  cat_median=$(printf '%s\n' ${cat_times[$name]} | median)
  kvotmsg_median=$(printf '%s\n' ${kvotmsg_times[$name]} | median)
  target=8
  [ "$name" != "fido, N.msg" ] || target="about 1"
  awk -v name="$name" -v n="$messages" -v c="$cat_median" -v k="$kvotmsg_median" \
      -v rss="${rss_max[$name]}" -v target="$target" 'BEGIN {
    printf "median of '"$rounds"' rounds, kvotmsg list %s over %d messages: %.3f s, cat of its files %.3f s, ratio %.1f (target %s); peak RSS %.1f MB (target under 16 MB)\n", \
      name, n, k, c, k / c, target, rss / 1024
  }'
done
