#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite.
#   bash scripts/test.sh                  # release-with-debug-info build in build/
#   PC_SANITIZE=1 bash scripts/test.sh    # AddressSanitizer + UBSan + leak check, in build-asan/
#   PC_JOBS=6 bash scripts/test.sh        # fewer build and test jobs (default: every core)
# Where there is no display the tests run under Xvfb, and there every GL test must
# get its window (PC_REQUIRE_GL=1): a test that would skip for want of one fails.
# The sanitizer run always uses Xvfb where it is installed, so the GL driver (and
# what the leak checker sees of it) is the same software one everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
bash scripts/install-deps.sh
jobs=${PC_JOBS:-$(nproc)}

if [ "${PC_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPC_SANITIZE=ON -DPC_WERROR=ON -DPC_BUILD_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  # What the system libraries keep until exit is not ours: see the file.
  export LSAN_OPTIONS="suppressions=$repo/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Mesa unloads its software driver when the last window closes, and the state
  # it kept in its own globals would then read as leaked. Preloading the driver
  # keeps it mapped until exit (the sanitizer runtime need not come first then).
  for driver in /usr/lib/*/dri/swrast_dri.so; do
    if [ -f "$driver" ]; then
      preload="$driver"
      export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
      break
    fi
  done
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DPC_WERROR=ON
fi
cmake --build "$dir" --parallel "$jobs"

ctest_command=(ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600)
if [ -n "${preload:-}" ]; then
  ctest_command=(env LD_PRELOAD="$preload" "${ctest_command[@]}")
fi
if command -v xvfb-run >/dev/null &&
  { [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${PC_SANITIZE:-0}" = "1" ]; }; then
  export PC_REQUIRE_GL=1
  xvfb-run -a -s "-screen 0 1280x720x24" "${ctest_command[@]}"
else
  "${ctest_command[@]}"
fi
