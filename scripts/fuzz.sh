#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a while.
#   bash scripts/fuzz.sh              # 10 s per target (what CI runs)
#   PC_FUZZ_SECONDS=3600 bash scripts/fuzz.sh   # a long run by hand
#   PC_FUZZ_ONLY=fuzz_settings bash scripts/fuzz.sh   # one target
# Each target starts from its seed corpus (fuzz/corpus/<name>/; the scenario
# reader also from every scenario file of the tests), copied to a scratch folder
# so that the checked-in corpus never changes. A finding stops the run with the
# crashing input saved under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
seconds=${PC_FUZZ_SECONDS:-10}
only=${PC_FUZZ_ONLY:-}
jobs=${PC_JOBS:-$(nproc)}
dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC_FUZZ=ON \
  -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCH=OFF >/dev/null
targets=(fuzz_map_loader fuzz_scenario fuzz_promo_feed fuzz_image_url fuzz_installed_packages
  fuzz_image_decoder fuzz_settings)
cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/findings" "$scratch/scenario"
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  mkdir -p "$scratch/$name"
  cp "$corpus"* "$scratch/$name/"
done
find tests -path '*/scenarios/*.json' -exec cp {} "$scratch/scenario/" \;

run() {
  local target=$1 corpus=$2; shift 2
  if [[ -n "$only" && "$only" != "$target" ]]; then return 0; fi
  echo "fuzz: $target for $seconds s"
  (cd "$dir/findings" && UBSAN_OPTIONS=halt_on_error=1 "$repo/$dir/fuzz/$target" \
    -max_total_time="$seconds" -print_final_stats=1 "$@" "$corpus" 2>&1 | tail -n 12)
}
run fuzz_map_loader "$scratch/map" -dict="$repo/fuzz/corpus/map.dict"
run fuzz_scenario "$scratch/scenario" -dict="$repo/fuzz/ScenarioParserFuzz.dict"
run fuzz_promo_feed "$scratch/promo_feed"
run fuzz_image_url "$scratch/image_url"
run fuzz_installed_packages "$scratch/installed_packages"
run fuzz_image_decoder "$scratch/image_decoder" -max_len=4096
run fuzz_settings "$scratch/settings"
echo "fuzz: no findings"
