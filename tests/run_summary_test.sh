#!/usr/bin/env bash
# run_summary_test.sh SUMMARY: the table test.sh prints at its end (tools/run-summary.sh) leaves the
# script's status as the tests made it: with more entries than a pipe holds, into a file and into
# an output already closed, after a run that passed and one that failed.
set -u
summary=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/run-summary.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# 20,000 entries (about 1 MB sorted), the slowest named slow0 ... slow9.
awk 'BEGIN {
  print "<testsuite>"
  for (i = 0; i < 20000; ++i) printf "<testcase name=\"entry%05d\" classname=\"x\" time=\"%d.5\" status=\"run\">\n", i, i % 500
  for (i = 0; i < 10; ++i) printf "<testcase name=\"slow%d\" classname=\"x\" time=\"%d.5\" status=\"run\">\n", i, 1000 - i
  print "</testsuite>"
}' > "$work/junit.xml"

# A script shaped as test.sh: one stage of tests that ends with STATUS.
run() {  # run STATUS
  bash -c 'set -euo pipefail; source "$1"; clock; script_now=$now; trap report EXIT
    stage "tests"; junit_files+=("$2"); exit "$3"' _ "$summary" "$work/junit.xml" "$1"
}

for status in 0 3; do
  run "$status" > "$work/out" 2> "$work/err"
  r=$?
  [ $r -eq "$status" ] || fail "into a file, a run that ended with $status ended with $r: $(cat "$work/err")"
  for i in 0 9; do grep -q "^slow$i  *$((1000 - i)).5$" "$work/out" || fail "slow$i is not in the table"; done
  [ "$(grep -c '^entry' "$work/out")" -eq 0 ] || fail "the table holds more than the ten slowest"
  grep -q '^tests\( (failed)\)\? ' "$work/out" || fail "no line for the stage"

  # The reader closes its end before the script writes a byte.
  rm -f "$work/closed"
  (until [ -e "$work/closed" ]; do sleep 0.01; done; run "$status" 2> "$work/err") |
    { exec 0<&-; : > "$work/closed"; }
  r=${PIPESTATUS[0]}
  [ $r -eq "$status" ] || fail "into a closed pipe, a run that ended with $status ended with $r: $(cat "$work/err")"
done
exit $failed
