#!/usr/bin/env bash
# The CTest fixture of the JAM peer tests: makes fidonet-jam 4.0.6 loadable once per build
# directory, before any peer test runs, so that parallel tests never install into one prefix
# at the same time.
#
#   install_fidonet_jam.sh PREFIX
#
# A copy in $KVOT_PEER_CACHE/npm (where .ci/run installs it) or in PREFIX counts only when Node
# can load it.  Otherwise the package is installed into a scratch prefix beside PREFIX, checked
# the same way and only then renamed into place, so that a stopped or failed install never
# leaves a half prefix behind.  When the peer cannot be had, the reason goes to PREFIX.why,
# which the peer tests show when they skip; the fixture itself then still passes.
set -uo pipefail

prefix=$1
package=fidonet-jam@4.0.6
why="$prefix.why"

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
if [ -n "${KVOT_PEER_CACHE:-}" ] && loadable "$KVOT_PEER_CACHE/npm"; then
  echo "fidonet-jam peer: using $KVOT_PEER_CACHE/npm"
  exit 0
fi
if loadable "$prefix"; then
  echo "fidonet-jam peer: using $prefix"
  exit 0
fi
if ! command -v npm >/dev/null; then give_up "npm is not installed"; fi

scratch="$prefix.installing.$$"
trap 'rm -rf "$scratch"' EXIT
rm -rf "$scratch"
mkdir -p "$scratch"
if ! output=$(npm install --prefix "$scratch" --no-audit --no-fund "$package" 2>&1); then
  give_up "npm install $package failed: $(printf '%s' "$output" | tail -n 5)"
fi
if ! loadable "$scratch"; then
  give_up "npm installed $package, but Node cannot load it"
fi
rm -rf "$prefix"
mv "$scratch" "$prefix"
echo "fidonet-jam peer: installed into $prefix"
