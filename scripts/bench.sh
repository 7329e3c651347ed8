#!/usr/bin/env bash
# Builds every benchmark of bench/ (Release, in build-bench/), runs each binary
# and prints one table: benchmark, real time and CPU time per iteration.
#   bash scripts/bench.sh                 # everything
#   PC_BENCH_FILTER=Traffic bash scripts/bench.sh   # only benchmarks matching a regex
#   PC_JOBS=6 bash scripts/bench.sh       # fewer build jobs
# The drawn frame needs a display; without one it runs under Xvfb (software GL).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PC_JOBS:-$(nproc)}
dir=build-bench
filter=${PC_BENCH_FILTER:-.}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --parallel "$jobs"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wrap=()
if command -v xvfb-run >/dev/null && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  wrap=(xvfb-run -a -s "-screen 0 1280x720x24")
fi
for binary in $(find "$dir/bench" -type f -name 'bench_*' -perm -u+x | sort); do
  name=$(basename "$binary")
  echo "bench: $name" >&2
  (cd "$out" && "${wrap[@]}" "$OLDPWD/$binary" --benchmark_filter="$filter" \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null 2>"$out/$name.err") ||
    { echo "bench: $name failed" >&2; tail -n 5 "$out/$name.err" >&2; }
done

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
python3 - "$out" <<'PY'
import json, pathlib, sys
rows = []
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    try:
        data = json.loads(path.read_text())
    except ValueError:
        continue
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        if b.get("error_occurred"):
            rows.append((path.stem, b["name"], "skipped", b.get("error_message", "")))
            continue
        unit = b.get("time_unit", "ns")
        rows.append((path.stem, b["name"], f'{b["real_time"]:.3f} {unit}', f'{b["cpu_time"]:.3f} {unit}'))
print("| Binary | Benchmark | Time | CPU |")
print("|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
PY
