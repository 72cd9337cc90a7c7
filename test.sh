#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# A compiler cache, where the machine has one, spares compiling again what another build compiled.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWAKE_SANITIZE=ON "${launcher[@]}"
cmake --build "$build"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" "$@"

# Fuzz targets (cmake/Fuzz.cmake): a clang build of only them and what they link, each run bounded.
fuzz=build/fuzz
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTIDEWAKE_FUZZ=ON \
  "${launcher[@]}"
cmake --build "$fuzz"
ctest --test-dir "$fuzz" --output-on-failure -j "$(nproc)" "$@"

# ThreadSanitizer over the tests labelled "threads" (the sound's timer and audio threads against
# the game thread), in a build of its own that makes only their program. With the whole suite
# only: a run for a chosen pattern skips it.
if [ $# -eq 0 ]; then
  tsan=build/tsan
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWAKE_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=thread -O1" -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
  cmake --build "$tsan" --target tests_threads
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$tsan" -L threads --output-on-failure --timeout 300
fi
