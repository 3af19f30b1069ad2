#!/usr/bin/env bash
# The fidonet-jam fixture against an npm that cannot reach its registry: one run tries once,
# every build directory after the first skips with the recorded reason, and a new run tries
# again.
#
#   install_fidonet_jam_test.sh FIXTURE
set -uo pipefail
fixture=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin"
cat >"$work/bin/npm" <<SCRIPT
#!/bin/sh
echo try >>"$work/npm.tries"
echo "npm error network request failed, reason: getaddrinfo EAI_AGAIN registry" >&2
exit 1
SCRIPT
printf '#!/bin/sh\nexit 1\n' >"$work/bin/node"
chmod +x "$work/bin/npm" "$work/bin/node"

install() {  # RUN BUILD
  PATH="$work/bin:$PATH" KVOT_PEER_CACHE="$work/cache" KVOT_PEER_RUN="$1" \
    bash "$fixture" "$work/$2/peers/npm" >"$work/$2.out" 2>&1 || fail "the fixture failed in $2"
}
tries() { wc -l <"$work/npm.tries" 2>/dev/null || echo 0; }

install run-1 build
install run-1 build-asan
install run-1 build-clang
[ "$(tries)" -eq 1 ] || fail "one run tried npm $(tries) times"
for build in build build-asan build-clang; do
  grep -qs "EAI_AGAIN" "$work/$build/peers/npm.why" ||
    fail "$build's peer tests are not told why they skip: $(cat "$work/$build.out")"
done
grep -q "not tried again in this run" "$work/build-asan.out" ||
  fail "the second build directory does not say that it did not try: $(cat "$work/build-asan.out")"
[ ! -e "$work/cache/npm" ] || fail "a failed install left $work/cache/npm"
ls "$work/cache" | grep -q installing && fail "a failed install left its scratch prefix"

install run-2 build
[ "$(tries)" -eq 2 ] || fail "a new run did not try npm again"

[ "$failures" -eq 0 ] && echo "the fixture tried npm once per run"
exit $((failures > 0))
