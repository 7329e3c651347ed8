#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a while.
#   bash scripts/fuzz.sh              # 30 s per target (what CI runs)
#   PC_FUZZ_SECONDS=3600 bash scripts/fuzz.sh   # a long run by hand
# Each target starts from its seed corpus (fuzz/corpus/<name>/; the scenario
# reader also from every scenario file of the tests), copied to a scratch folder
# so that the checked-in corpus never changes. A finding stops the run with the
# crashing input saved under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
seconds=${PC_FUZZ_SECONDS:-30}
jobs=${PC_JOBS:-$(nproc)}
dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC_FUZZ=ON \
  -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$jobs" --target fuzz_map_loader fuzz_scenario

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/findings" "$scratch/map" "$scratch/scenario"
cp fuzz/corpus/map/* "$scratch/map/"
find tests -path '*/scenarios/*.json' -exec cp {} "$scratch/scenario/" \;

run() {
  local target=$1 corpus=$2; shift 2
  echo "fuzz: $target for $seconds s"
  (cd "$dir/findings" && UBSAN_OPTIONS=halt_on_error=1 "$repo/$dir/fuzz/$target" \
    -max_total_time="$seconds" -print_final_stats=1 "$@" "$corpus" 2>&1 | tail -n 12)
}
run fuzz_map_loader "$scratch/map" -dict="$repo/fuzz/corpus/map.dict"
run fuzz_scenario "$scratch/scenario" -dict="$repo/fuzz/ScenarioParserFuzz.dict"
echo "fuzz: no findings"
