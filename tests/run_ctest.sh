#!/usr/bin/env bash
# Runs the tests of a build directory with CTest.  Their temporary trees go to /dev/shm where
# it is a memory file system with room: the tests flush what they write, as the programs do,
# and on a disk those flushes take most of their time.  Elsewhere, or with
# KVOT_TESTS_ON_DISK=1, they stay in TMPDIR (or /tmp).  The trees' paths must fit the path
# fields of KVOT.CFG, so the directory is used as it is, with no directory of its own.
#
#   run_ctest.sh BUILD_DIR JOBS
set -uo pipefail
build=$1
jobs=$2

memory_dir=/dev/shm
needed_kb=$((256 * 1024))
if [ "${KVOT_TESTS_ON_DISK:-0}" != 1 ] && [ -d "$memory_dir" ] && [ -w "$memory_dir" ] &&
   [ "$(stat -f -c %T "$memory_dir" 2>/dev/null)" = tmpfs ] &&
   [ "$(df -Pk "$memory_dir" | awk 'NR == 2 { print $4 }')" -ge "$needed_kb" ]; then
  export TMPDIR=$memory_dir
  echo "tests: temporary trees in $memory_dir (a memory file system)"
fi
cd "$build" && ctest --output-on-failure -j "$jobs"
