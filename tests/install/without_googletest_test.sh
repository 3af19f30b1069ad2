#!/usr/bin/env bash
# Configures the tree as on a machine without GoogleTest (libgtest-dev) and checks that the
# configure says the tests are off, and that the programs build and install all the same.
set -uo pipefail
source_dir=$1
compiler=$2
source "$(dirname "$0")/checks.sh"
build=$work/build

# No optimisation and no debug information: only whether it builds matters here.
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: the configure without GoogleTest"; exit 1; }
grep -q "GoogleTest not found: the tests are off" "$work/configure.log" ||
  fail "the configure does not say that the tests are off"
cmake --build "$build" --target help | grep -q "e2e_tests" && fail "test targets were made"
cmake --build "$build" -j "${JOBS:-4}" >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log"; fail "the build without GoogleTest"; }
cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the install without GoogleTest"; }
for program in ztk kvotcfg kvotmsg; do
  "$work/prefix/bin/$program" --version | grep -q "^$program (The Votaris .*) 1.10$" ||
    fail "the $program installed without GoogleTest does not run"
done
[ -f "$work/prefix/share/man/man1/ztk.1.gz" ] || fail "no manual page installed"

[ "$failures" -eq 0 ] && echo "built and installed without GoogleTest"
exit $((failures > 0))
