#!/usr/bin/env bash
# make bench, these cases (and the lock windows of lock_windows.sh, at the end):
# - a full ztk run over a Remote Access 2.0 BBS of 65,535 users (66 MB USERS.BBS), 1000 door
#   users and 30 questions, timed beside a copy of the same USERS.BBS that is flushed to disk
#   (dd with conv=fsync), since ztk flushes what it writes before it goes on.  Targets: at most
#   1.5 times as long as that copy, peak resident set under 16 MB.
# - the next night on the same tree, when nobody needs a flag any more, timed beside a cat of
#   USERS.BBS.  Targets: no byte written to USERS.BBS, at most 1.5 times as long as cat.
# - kvotmsg listing a JAM area of 20,000 messages, timed beside the npm package fidonet-jam
#   reading the same headers (where it is installed), with the system calls kvotmsg makes beside
#   its reads counted by strace (where it is installed).  Target: at most one per message.
# - the listings of run_listing_bench.sh: JAM, Hudson over all boards and Fido in both cases of
#   names, each beside cat of the base's files.
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
data="$build/bench-data"
timer="$build/bench/time_command"
ztk="$build/src/maintenance/ztk"
kvotmsg="$build/src/message_reader/kvotmsg"
jam_messages=${JAM_MESSAGES:-20000}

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
  # dd reads the same USERS.BBS (in the page cache, as ztk finds it), writes a copy and flushes it.
  read -r seconds _ < <("$timer" dd if="$data/ra/USERS.BBS" of="$data/USERS.COPY" bs=1M \
                          conv=fsync status=none 2>&1 >/dev/null)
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
  printf 'round %d: flushed copy %.3f s, ztk %.3f s, ztk peak RSS %d kB\n' "$round" \
    "${cp_times[-1]}" "$seconds" "$rss"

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
  printf "median of %d rounds: flushed copy %.3f s, ztk %.3f s, ratio ztk/copy %.2f (target at most 1.5)\n", \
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

# --- kvotmsg list jam -------------------------------------------------------------------------
echo
area="$data/jam/area"
mkdir -p "$data/jam"
"$build/bench/make_bench_jam" "$area" "$jam_messages"

# fidonet-jam where the peer tests find it: the peer cache of make test and .ci/run, else the
# build tree's.
peer_cache="${KVOT_PEER_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/kvot-peers}"
fidonet_jam=""
for prefix in "$peer_cache/npm" "$build/peers/npm"; do
  if [ -f "$prefix/node_modules/fidonet-jam/package.json" ] && command -v node >/dev/null; then
    fidonet_jam="$(cd "$prefix/node_modules/fidonet-jam" && pwd)"
    break
  fi
done
lister="$(dirname "$0")/list_jam_with_fidonet_jam.js"

kvotmsg_times=() peer_times=()
for round in $(seq "$rounds"); do
  read -r seconds _ < <("$timer" "$kvotmsg" list jam "$area" 2>&1 >/dev/null)
  kvotmsg_times+=("$seconds")
  line=$(printf 'round %d: kvotmsg %.3f s' "$round" "$seconds")
  if [ -n "$fidonet_jam" ]; then
    read -r seconds _ < <("$timer" node "$lister" "$fidonet_jam" "$area" 2>&1 >/dev/null)
    peer_times+=("$seconds")
    line+=$(printf ', fidonet-jam %.3f s' "$seconds")
  fi
  echo "$line"
done
# Both must have listed every message.
listed=$("$kvotmsg" list jam "$area" | wc -l)
[ "$listed" -eq "$jam_messages" ] || { echo "kvotmsg listed $listed messages" >&2; exit 1; }
if [ -n "$fidonet_jam" ]; then
  listed=$(node "$lister" "$fidonet_jam" "$area" | wc -l)
  [ "$listed" -eq "$jam_messages" ] || { echo "fidonet-jam listed $listed messages" >&2; exit 1; }
fi

echo
kvotmsg_median=$(printf '%s\n' "${kvotmsg_times[@]}" | median)
if [ -n "$fidonet_jam" ]; then
  peer_median=$(printf '%s\n' "${peer_times[@]}" | median)
  awk -v k="$kvotmsg_median" -v p="$peer_median" -v n="$jam_messages" 'BEGIN {
    printf "median of %d rounds, kvotmsg list jam over %d messages: %.3f s; fidonet-jam reading the same headers %.3f s (%.1f times as long)\n", \
      '"$rounds"', n, k, p, p / k
  }'
else
  printf 'median of %d rounds, kvotmsg list jam over %d messages: %.3f s (fidonet-jam is not installed: see .ci/run)\n' \
    "$rounds" "$jam_messages" "$kvotmsg_median"
fi
if command -v strace >/dev/null; then
  strace -f -c -o "$data/jam/syscalls" "$kvotmsg" list jam "$area" >/dev/null
  # strace -c: the fourth column is the number of calls, the last the system call's name.
  awk -v n="$jam_messages" '
    $NF == "total" { total = $4 }
    $NF ~ /^(read|pread64|readv|preadv|preadv2)$/ { reads += $4 }
    $NF ~ /stat/ { stats += $4 }
    END {
      printf "kvotmsg system calls: %d reads, %d others (%.3f per message, target at most 1), %d of them stat calls\n", \
        reads, total - reads, (total - reads) / n, stats
    }' "$data/jam/syscalls"
else
  echo "strace is not installed: the system calls of kvotmsg are not counted"
fi
rm -rf "$data"

# --- kvotmsg listings beside cat --------------------------------------------------------------
echo
bash "$(dirname "$0")/run_listing_bench.sh" "$build"

# --- the door's and the BBS's waits -----------------------------------------------------------
echo
bash "$(dirname "$0")/lock_windows.sh" "$build"
