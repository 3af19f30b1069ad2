#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang++ and runs each for a few seconds,
# starting from its seed corpus in tests/fuzz/corpus/<target>/.  New inputs found on the way
# go to a scratch copy of the corpus in the build directory; a failing input is kept there as
# crash-*, leak-* or timeout-* and the script fails.
#
#   FUZZ_BUILD    build directory (build-fuzz)
#   FUZZ_SECONDS  seconds per target (5)
#   JOBS          parallel build jobs, and targets run at once (4; at most 8 targets)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-5}
jobs=${JOBS:-4}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; the fuzz targets are skipped (install clang and libclang-rt-14-dev)"
  exit 0
fi
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe_dir/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>/dev/null; then
  echo "fuzz: clang++ cannot link libFuzzer; the fuzz targets are skipped (install libclang-rt-14-dev)"
  exit 0
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DKVOT_FUZZ=ON -DKVOT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target kvot_fuzzers

# One target: its log and what it found go to its work directory, its report to "report".
run_target() {
  local target=$1
  local work="$build/fuzz-work/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ -d "tests/fuzz/corpus/$target" ]; then
    cp -R "tests/fuzz/corpus/$target/." "$work/corpus/"
  fi
  if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1; then
    { echo "fuzz: $target FAILED; see $work/log"; tail -n 30 "$work/log"; } >"$work/report"
    return 1
  fi
  { grep -E '^stat::number_of_executed_units' "$work/log" || true; } |
    sed "s/^/fuzz: $target /" >"$work/report"
}

# The targets run side by side, `jobs` at a time (at most 8: each may take 1 GB); their
# reports are printed in the list's order once all have ended.
running=$(( jobs < 8 ? jobs : 8 ))
mapfile -t targets < <(grep -v '^$' "$build/tests/fuzz/fuzzers.txt")
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $running at a time"
status=0
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$running" ]; do wait -n || true; done
  run_target "$target" &
  pids+=("$!")
done
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$build/fuzz-work/${targets[$i]}/report" 2>/dev/null ||
    echo "fuzz: ${targets[$i]} FAILED before it ran"
done
exit $status
