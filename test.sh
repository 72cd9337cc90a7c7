#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration (with clang, the fuzz targets in it)
# and runs the whole suite, then the fuzz targets and the ThreadSanitizer run; ends with how long
# each stage took.
set -euo pipefail
cd "$(dirname "$0")"

# Each stage's times and the slowest entries, printed at the end (tools/run-summary.sh).
source tools/run-summary.sh
clock
script_now=$now
trap report EXIT

stage "install-deps"
tools/install-deps.sh
# A compiler cache, where the machine has one, spares compiling again what another build compiled
# (the sloppiness lets it use a fresh clone's files, whose times are all new).
launcher=()
if command -v ccache >/dev/null; then
  cache="env;CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime;ccache"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$cache" -DCMAKE_CXX_COMPILER_LAUNCHER="$cache")
fi

# The compilers and the linker take their heap in huge pages where the kernel gives them on request
# (transparent huge pages in "madvise" mode): a compile then takes a tenth of the page faults and
# about a sixth less processor time, for the same object. Only the builds: the tests' processes
# allocate through the sanitizers' own allocator.
builder_env=(env GLIBC_TUNABLES=glibc.malloc.hugetlb=1)

# One clang build serves the sanitizer tests and the fuzz targets (cmake/Fuzz.cmake): each library
# compiles once for both. It compiles the benchmarks too, though no entry runs them: the only
# build of the run that keeps them compiling.
stage "asan configure"
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWAKE_SANITIZE=ON -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
stage "asan build"
"${builder_env[@]}" cmake --build "$build"
stage "asan tests"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
# Allocation stacks come from the frame pointers (our code keeps them): unwinding each allocation
# through the debug tables cost a fifth of the whole run. A stack that stops early inside a system
# library can only fail to match its suppression, never hide a leak of ours.
# The leak checker guesses the bounds of a library's thread-local block that starts 16 bytes into a
# page from the 16 bytes before it; for a block from the heap those are a chunk's header, and its
# stop of the threads at exit then crashes on a wild range (Mesa's libraries, loaded late, take
# such blocks). Without the guess the blocks are still scanned, through the thread's vector of them.
# The allocator keeps the pages of freed memory rather than giving them back every 5 s, and clears
# the shadow of a large block (up to 128 MiB) by writing it rather than by dropping its pages: each
# page given back was taken again by a page fault, and each drop stopped every core the process ran
# on to flush its tables. Neither changes what is found (the shadow holds the same values, the
# quarantine is as long); in the kernel's share of a drawing suite's time, about a third less.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1:clear_shadow_mmap_threshold=16777216"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The entries' temporary files (TMPDIR), left by an entry that was killed, go before a run. The
# entries that set no TMPDIR of their own (the tools' command lines) take it from here.
rm -rf "$build/tmp" && mkdir "$build/tmp"
export TMPDIR=$PWD/$build/tmp
run_ctest "$build/junit.xml" --test-dir "$build" -LE '^fuzz$' --output-on-failure --timeout 900 -j "$(nproc)" "$@"

# The fuzz targets (cmake/Fuzz.cmake), each run for a fixed number of inputs from a fixed seed
# (cmake/FuzzRun.cmake).
stage "fuzz runs"
run_ctest "$build/junit-fuzz.xml" --test-dir "$build" -L '^fuzz$' --output-on-failure -j "$(nproc)" "$@"
if [ $# -eq 0 ]; then
  # Each run's counts and the digest of the inputs it tried, alike on every machine.
  find "$build" -path '*/fuzz-runs/*/summary.txt' -exec cat {} + | sort
fi

# ThreadSanitizer over the tests labelled "threads" (the sound's timer and audio threads against
# the game thread), in a build of its own that makes only their program. With the whole suite
# only: a run for a chosen pattern skips it.
if [ $# -eq 0 ]; then
  stage "tsan configure"
  tsan=build/tsan
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWAKE_BENCHMARKS=OFF \
    -DTIDEWAKE_THREAD_SANITIZE=ON "${launcher[@]}"
  stage "tsan build"
  "${builder_env[@]}" cmake --build "$tsan" --target tests_threads
  stage "tsan tests"
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    run_ctest "$tsan/junit.xml" --test-dir "$tsan" -L threads --output-on-failure --timeout 900
fi
