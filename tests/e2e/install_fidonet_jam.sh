#!/usr/bin/env bash
# The CTest fixture of the JAM peer tests: makes fidonet-jam 4.0.6 loadable before any peer
# test runs, so that parallel tests never install into one prefix at the same time.
#
#   install_fidonet_jam.sh PREFIX
#
# With KVOT_PEER_CACHE set (make test and .ci/run set it), the package goes to
# $KVOT_PEER_CACHE/npm, shared by every build directory; otherwise to PREFIX.  A copy there
# counts only when Node can load it.  Otherwise the package is installed into a scratch prefix
# beside it, checked the same way and only then renamed into place, so that a stopped or failed
# install never leaves a half prefix behind.
#
# When the peer cannot be had, the reason goes to PREFIX.why, which the peer tests show when
# they skip; the fixture itself then still passes.  A failed install is also recorded in
# $KVOT_PEER_CACHE/npm.failed under the run's KVOT_PEER_RUN, and the same run does not try
# again: where the registry cannot be reached, each try waits a minute or more for nothing.
set -uo pipefail

prefix=$1
package=fidonet-jam@4.0.6
why="$prefix.why"
target=$prefix
failed=""
if [ -n "${KVOT_PEER_CACHE:-}" ]; then
  target=$KVOT_PEER_CACHE/npm
  failed=$KVOT_PEER_CACHE/npm.failed
fi
run=${KVOT_PEER_RUN:-}

loadable() {
  local module="$1/node_modules/fidonet-jam"
  grep -qs '"version": "4.0.6"' "$module/package.json" &&
    node -e 'require(process.argv[1])' "$module" >/dev/null 2>&1
}

give_up() {
  mkdir -p "$(dirname "$prefix")"
  printf '%s\n' "$1" >"$why"
  echo "fidonet-jam peer: $1 (the peer tests skip)"
  exit 0
}

rm -f "$why"
if ! command -v node >/dev/null; then give_up "Node.js is not installed"; fi
for candidate in "$target" "$prefix"; do
  if loadable "$candidate"; then
    echo "fidonet-jam peer: using $candidate"
    exit 0
  fi
done
if ! command -v npm >/dev/null; then give_up "npm is not installed"; fi
if [ -n "$failed" ] && [ -n "$run" ] && [ "$(head -n 1 "$failed" 2>/dev/null)" = "$run" ]; then
  give_up "$(tail -n +2 "$failed") (not tried again in this run)"
fi

scratch="$target.installing.$$"
trap 'rm -rf "$scratch"' EXIT
rm -rf "$scratch"
mkdir -p "$scratch"
if ! output=$(npm install --prefix "$scratch" --no-audit --no-fund "$package" 2>&1); then
  reason="npm install $package failed: $(printf '%s' "$output" | tail -n 5)"
  if [ -n "$failed" ] && [ -n "$run" ]; then
    printf '%s\n%s\n' "$run" "$reason" >"$failed.$$" && mv "$failed.$$" "$failed"
  fi
  give_up "$reason"
fi
if ! loadable "$scratch"; then
  give_up "npm installed $package, but Node cannot load it"
fi
rm -rf "$target" "$failed"
mv "$scratch" "$target"
echo "fidonet-jam peer: installed into $target"
