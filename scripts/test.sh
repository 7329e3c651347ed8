#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   bash scripts/test.sh            # release-with-debug-info build in build/
#   PC_SANITIZE=1 bash scripts/test.sh   # AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${PC_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPC_SANITIZE=ON -DPC_BUILD_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  cmake -S . -B "$dir" -G Ninja
fi
cmake --build "$dir" --parallel
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600
