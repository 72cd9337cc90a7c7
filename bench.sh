#!/usr/bin/env bash
# Builds the optimised configuration and runs the benchmarks; arguments go to
# Google Benchmark (for example --benchmark_filter=TBArray).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target tidewake_bench
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
exec "$build/tests/tidewake_bench" "$@"
