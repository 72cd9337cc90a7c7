#!/bin/sh
# dataset_alike.sh GAMEDATASET BUILT: builds the default data set once more and compares its manifest
# byte for byte with the one of the data set the build wrote into the folder BUILT (beside the
# program). The second build runs in another folder (deeper, another name), in another time zone and
# locale, and on one processor: the builder is one process of one thread, so the build's job count
# never reaches it; what could see the machine's size (the libraries' own thread pools) sees one
# processor instead of all. Its folder lies under TMPDIR, which the test sets to a folder in the build.
set -u
builder=$1
first="$2/DataSet.manifest"
work=$(mktemp -d "${TMPDIR:-/tmp}/dataset-alike.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# No leak check (a build step has none); the run's other options (./test.sh's allocator settings) stay.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The one processor is the first of those this test may use ("pid N's current affinity list: 2-7"),
# never one outside them: a run pinned to some cores leaves the others alone.
one_cpu=
cpu=$(taskset -pc $$ 2>/dev/null | sed -n 's/.*: *\([0-9][0-9]*\).*/\1/p')
if [ -n "$cpu" ] && taskset -c "$cpu" true 2>/dev/null; then one_cpu="taskset -c $cpu"; fi
[ -s "$first" ] || { echo "no manifest beside the program: $first"; exit 1; }
mkdir -p "$work/another place/second"
TZ=Pacific/Chatham LC_ALL=C.UTF-8 LANG=C.UTF-8 $one_cpu "$builder" "$work/another place/second/game" ||
  { echo "the second build failed"; exit 1; }
second="$work/another place/second/game/DataSet.manifest"
if ! cmp -s "$first" "$second"; then
  echo "the two builds differ:"
  diff "$first" "$second"
  exit 1
fi
echo "alike: $(wc -l < "$first") files"
