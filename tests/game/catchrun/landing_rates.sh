#!/usr/bin/env bash
# The landing-rate table: the four fight scripts (careful and careless, on a 14 lb and a 20 lb line)
# from STARTS start times (7919 ms apart from 222732) on each lake named, every fight in a fresh
# process of the catch run, JOBS runs at a time; then one table of landed/hooked by weight class.
#
#   tests/game/catchrun/landing_rates.sh BUILD [STARTS] [JOBS] [LAKE...]
#
# BUILD is an optimised build folder (build/release); STARTS defaults to 200, JOBS to 4, the lakes
# to Alderpool. The figures come from the test clock: a second run prints the same table. With
# FIGHTS=DIR every fight's line is kept in DIR (a file a job), so that two runs compare fight by
# fight (diff -r).
set -euo pipefail

build=${1:?usage: landing_rates.sh BUILD [STARTS] [JOBS] [LAKE...]}
starts=${2:-200}
jobs=${3:-4}
shift $(($# < 3 ? $# : 3))
lakes=("$@")
[ ${#lakes[@]} -gt 0 ] || lakes=(Alderpool)

here=$(cd "$(dirname "$0")" && pwd)
program=$build/tests/tidewake_catchrun
data=$build/game
[ -x "$program" ] || { echo "no $program: build the target tidewake_catchrun_program" >&2; exit 1; }
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}

first=222732
step=7919
chunk=10  # start times a job plays in turn
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One job a line: script, lake, its first start time, how many.
for script in careful14 careless14 careful20 careless20; do
  for lake in "${lakes[@]}"; do
    for ((k = 0; k < starts; k += chunk)); do
      n=$((starts - k < chunk ? starts - k : chunk))
      echo "$script $lake $((first + k * step)) $n"
    done
  done
done >"$scratch/jobs"

# Each job's fights, one "start ...: W lb landed|lost|still on after T s" line each, tagged with
# its script and lake.
run_job() {
  local script=$1 lake=$2 start=$3 n=$4
  "$program" --data "$data" --lake "$lake" --script "$here/$script.script" --start "$start" --rates "$n" |
    sed -n "s/^start /$script $lake /p" >"$scratch/$script.$lake.$start.txt"
}
export -f run_job
export program data here scratch
xargs -P "$jobs" -L 1 bash -c 'run_job "$@"' _ <"$scratch/jobs"

if [ -n "${FIGHTS:-}" ]; then
  mkdir -p "$FIGHTS"
  cp "$scratch"/*.txt "$FIGHTS"/
fi

# The table: by script and weight class, landed of hooked and the longest fight under 5 lb.
cat "$scratch"/*.txt | awk -v starts="$starts" -v lakes="${lakes[*]}" '
  function class(w) { return w < 2 ? 1 : w < 5 ? 2 : w < 10 ? 3 : 4 }
  $4 == "nothing" { next }
  {
    s = $1; w = $4 + 0; c = class(w); end = $6; t = 0
    for (i = NF; i > 6; --i) if ($i == "after") t = $(i + 1) + 0
    hooked[s, c]++
    if (end == "landed") landed[s, c]++
    if (w < 5 && t > longest[s]) longest[s] = t
  }
  END {
    printf "%d start times on each of %s\n", starts, lakes
    printf "| line, fight | under 2 lb landed | 2-5 lb landed | 5-10 lb landed | over 10 lb landed | longest fight under 5 lb |\n"
    printf "|---|---|---|---|---|---|\n"
    n = split("careful14 careless14 careful20 careless20", names, " ")
    for (i = 1; i <= n; ++i) {
      s = names[i]
      printf "| %s lb, %s |", substr(s, length(s) - 1), substr(s, 1, length(s) - 2)
      for (c = 1; c <= 4; ++c) {
        h = hooked[s, c] + 0; l = landed[s, c] + 0
        if (h == 0) printf " - |"; else printf " %d of %d (%d %%) |", l, h, int(100 * l / h + 0.5)
      }
      if (hooked[s, 1] + hooked[s, 2] == 0) printf " - |\n"; else printf " %.1f s |\n", longest[s]
    }
  }'
