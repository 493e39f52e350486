#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets in BUILD_DIR (default build-fuzz) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for
# MORVANE_FUZZ_SECONDS seconds (default 60), keeping the corpus in
# BUILD_DIR/fuzz/corpus. Any crash, leak, sanitizer report, time-out or
# out-of-memory fails the script after every target has run; the failing input
# is left in BUILD_DIR/fuzz/artifacts and each target's log in BUILD_DIR/fuzz/logs.
# Usage: fuzz/run.sh [BUILD_DIR [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-fuzz}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_system_dict fuzz_user_dict fuzz_search fuzz_pair_model)
seconds=${MORVANE_FUZZ_SECONDS:-60}
jobs=$(nproc)

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_BUILD_FUZZ=ON -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$build_dir" -j "$jobs"

# The harnesses write every input to a file and the user dictionary syncs
# what it writes: on a memory file system that costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# libFuzzer stops a single input after -timeout seconds; the outer time limit
# also catches a hang outside an input, such as in the exit's leak check.
limit=$((seconds + 120))
failed=()
for target in "${targets[@]}"; do
  corpus=$build_dir/fuzz/corpus/$target
  artifacts=$build_dir/fuzz/artifacts/$target
  log=$build_dir/fuzz/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== $target for ${seconds}s"
  if timeout --kill-after=10 "$limit" \
    "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="fuzz/$target.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "$build_dir/fuzz/seeds/$target" >"$log" 2>&1; then
    # The final coverage line (cov: edges, ft: features) and the statistics.
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::' "$log" || true
    echo "corpus: $(find "$corpus" -type f | wc -l) inputs"
  else
    echo "!! $target failed (exit $?); full log: $log; failing input: $artifacts/"
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' "$log" | tail -n 150 || true
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets failed: ${failed[*]}"
  exit 1
fi
