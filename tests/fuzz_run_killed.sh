#!/bin/sh
# fuzz_run_killed.sh CMAKE CMAKE_FOLDER: a fuzz run killed while its target runs leaves its folder
# under /tmp with a note naming it, and one that ends leaves neither; the clean-up after the runs
# removes the folder and the note, and leaves alone a folder that a note names but that is no run's
# folder.
set -u
cmake=$1
rules=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-run-killed.XXXXXX") || exit 1
trap 'if [ -s "$work/hang.pid" ]; then kill "$(cat "$work/hang.pid")" 2>/dev/null; fi; rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# A target that starts as a fuzz target does (-help=1 answers at once) and then runs until killed.
printf '#!/bin/sh\n[ "$1" = -help=1 ] && exit 0\necho $$ > "%s/hang.pid"\nexec sleep 120\n' "$work" > "$work/hang"
chmod +x "$work/hang"
mkdir "$work/notes"
timeout -s KILL 10 "$cmake" -DPROGRAM="$work/hang" -DWORK="$work/run" -DRUNS=1 -DMAX_LEN=1 \
  -DNOTE="$work/notes/hang" -P "$rules/FuzzRun.cmake" > "$work/out" 2>&1
r=$?
[ $r -eq 137 ] || { cat "$work/out"; fail "the run was not killed at its limit ($r)"; }
[ -s "$work/hang.pid" ] || fail "the target never ran"
[ -s "$work/notes/hang" ] || fail "no note names the killed run's folder"
left=$(cat "$work/notes/hang")
[ -d "$left" ] || fail "the note names $left, which is not there"

# A run that ends by itself, here a target that does not start, takes its note away with its folder.
printf '#!/bin/sh\nexit 3\n' > "$work/broken"
chmod +x "$work/broken"
"$cmake" -DPROGRAM="$work/broken" -DWORK="$work/run-broken" -DRUNS=1 -DMAX_LEN=1 \
  -DNOTE="$work/notes/broken" -P "$rules/FuzzRun.cmake" > "$work/out" 2>&1 && fail "a target that does not start passed"
grep -q "did not start" "$work/out" || { cat "$work/out"; fail "the run did not fail at the start"; }
[ ! -e "$work/notes/broken" ] || fail "a run that ended left its note"

# A note naming a folder of ours that is not a run's.
mkdir "$work/kept"
printf '%s' "$work/kept" > "$work/notes/other"
"$cmake" -DNOTES="$work/notes" -P "$rules/FuzzRunClean.cmake" || fail "the clean-up failed"
[ ! -e "$left" ] || fail "the killed run's folder $left is still there"
[ -d "$work/kept" ] || fail "the clean-up removed a folder that is no run's"
[ -z "$(ls "$work/notes")" ] || fail "notes are left: $(ls "$work/notes")"
echo "removed $left"
