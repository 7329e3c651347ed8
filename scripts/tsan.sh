#!/usr/bin/env bash
# Builds the tests whose code crosses threads with ThreadSanitizer (clang, in
# build-tsan/) and runs them: web requests and their worker, the ad network's
# events, the audio mixer, the navmesh build and background scene loading (the
# engine's own and the main menu's load of the driving scene).
#   bash scripts/tsan.sh
#   PC_JOBS=6 bash scripts/tsan.sh      # fewer build and test jobs
# A data race fails its test (halt_on_error) with both stacks printed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PC_JOBS:-$(nproc)}
dir=build-tsan
targets=(test_net test_platform_ads test_ads test_audio test_audio_sdl test_nav test_core test_menu)

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"

# Every test of those binaries, by its suite name (ctest knows the tests of the
# binaries built here and nothing else).
suites=()
for target in "${targets[@]}"; do
  binary=$(find "$dir/tests" -type f -name "$target" -perm -u+x | head -n 1)
  while IFS= read -r line; do
    suites+=("${line%.}")
  done < <("$binary" --gtest_list_tests | grep -v '^ ' | sed 's/ .*//')
done
regex="^($(IFS='|'; echo "${suites[*]}" | sed 's#/#\\/#g'))\\."

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_signal_unsafe=0"
ctest_command=(ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 -R "$regex")
if command -v xvfb-run >/dev/null && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x720x24" "${ctest_command[@]}"
else
  "${ctest_command[@]}"
fi
