#!/usr/bin/env bash
# make bench: a full ztk run over a Remote Access 2.0 BBS of 65,535 users (66 MB USERS.BBS),
# 1000 door users and 30 questions, timed beside a cp of the same USERS.BBS; then the next
# night on the same tree, when nobody needs a flag any more, timed beside a cat of USERS.BBS.
# Targets: the first night at most 1.5 times as long as cp, peak resident set under 16 MB; the
# steady-state night writes no byte to USERS.BBS and takes at most 1.5 times as long as cat.
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
data="$build/bench-data"
timer="$build/bench/time_command"
ztk="$build/src/maintenance/ztk"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cp_times=() ztk_times=() ztk_rss=() cat_times=() night2_times=() night2_written=()

# Bytes that a run of ztk writes to USERS.BBS, from strace when it is installed; otherwise
# "unchanged" or "changed", from the file's checksum and modification time.
users_written() {
  local users="$data/ra/USERS.BBS" before after
  if command -v strace >/dev/null; then
    strace -qq -f -y -e trace=write,pwrite64,pwritev,pwritev2 -o "$data/strace.out" \
      "$ztk" "$data/KVOT.CFG" >/dev/null
    awk '/USERS\.BBS>/ { n = $NF; if (n ~ /^[0-9]+$/) sum += n } END { print sum + 0 }' \
      "$data/strace.out"
  else
    before=$(stat -c %Y.%y "$users")-$(cksum <"$users")
    "$ztk" "$data/KVOT.CFG" >/dev/null
    after=$(stat -c %Y.%y "$users")-$(cksum <"$users")
    [ "$before" = "$after" ] && echo unchanged || echo changed
  fi
}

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

  # The next night: every BBS user who owed a vote has the flags already.
  read -r seconds _ < <("$timer" cat "$data/ra/USERS.BBS" 2>&1 >/dev/null)
  cat_times+=("$seconds")
  read -r seconds _ < <("$timer" "$ztk" "$data/KVOT.CFG" 2>&1 >/dev/null)
  night2_times+=("$seconds")
  night2_written+=("$(users_written)")
  printf '         next night: cat %.3f s, ztk %.3f s, bytes written to USERS.BBS: %s\n' \
    "${cat_times[-1]}" "$seconds" "${night2_written[-1]}"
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
cat_median=$(printf '%s\n' "${cat_times[@]}" | median)
night2_median=$(printf '%s\n' "${night2_times[@]}" | median)
written=$(printf '%s\n' "${night2_written[@]}" | sort -u | tr '\n' ' ')
awk -v cat="$cat_median" -v ztk="$night2_median" -v written="$written" 'BEGIN {
  printf "next night, median: cat %.3f s, ztk %.3f s, ratio ztk/cat %.2f (target at most 1.5)\n", \
    cat, ztk, ztk / cat
  printf "bytes written to USERS.BBS on the next night: %s(target 0)\n", written
}'
rm -rf "$data"
