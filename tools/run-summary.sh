# Sourced by test.sh: each stage's wall and processor seconds (its commands' user + system),
# printed at the end, also when a stage fails; then the ten slowest test entries by their wall
# seconds (each ctest run writes its entries' times to a JUnit file, listed in junit_files).
# The script's status is the one it had when it began to end: nothing printed here changes it, not
# even an output closed early (./test.sh | head).
stage_lines=()
stage_name=""
junit_files=()
times_file=$(mktemp)
clock() {  # sets now (microseconds) and cpu (milliseconds of finished children: bash's times)
  local user sys t m s
  now=${EPOCHREALTIME//[.,]/} cpu=0
  times >"$times_file"
  read -r user sys < <(tail -n 1 "$times_file")
  for t in "$user" "$sys"; do  # 1m2.345s
    m=${t%%m*} s=${t#*m} s=${s%s}
    cpu=$((cpu + 10#$m * 60000 + 10#${s%[.,]*} * 1000 + 10#${s#*[.,]}))
  done
}
row() {  # NAME MICROSECONDS MILLISECONDS
  printf '%-24s %7d.%d %10d.%d\n' "$1" $(($2 / 1000000)) $(($2 / 100000 % 10)) $(($3 / 1000)) $(($3 / 100 % 10))
}
stage() {  # stage NAME: ends the stage under way and starts NAME ("" ends only)
  clock
  [ -z "$stage_name" ] || stage_lines+=("$(row "$stage_name" $((now - stage_now)) $((cpu - stage_cpu)))")
  stage_name=$1 stage_now=$now stage_cpu=$cpu
}
report() {  # the EXIT trap
  local status=$?
  # A write to a closed output fails rather than killing the shell, and no failure below ends it.
  trap '' PIPE
  set +e +o pipefail
  if [ -n "$stage_name" ] && [ "$status" -ne 0 ]; then stage_name+=" (failed)"; fi
  stage ""
  rm -f "$times_file"
  {
    printf '\n%-24s %9s %12s\n' "stage" "wall s" "processor s"
    printf '%s\n' "${stage_lines[@]}"
    row "total" $((now - script_now)) "$cpu"
    slowest
  } 2>/dev/null
  exit "$status"
}
slowest() {  # the ten slowest entries of the JUnit files written so far
  local files=() file
  for file in "${junit_files[@]}"; do [ -s "$file" ] && files+=("$file"); done
  [ ${#files[@]} -gt 0 ] || return 0
  printf '\n%-60s %9s\n' "slowest entries" "wall s"
  # awk reads the whole sorted list, so sort never writes into a pipe closed under it.
  sed -n 's/.*<testcase name="\([^"]*\)".* time="\([0-9.]*\)".*/\2 \1/p' "${files[@]}" |
    sort -rn | awk 'NR <= 10 { seconds = $1; sub(/^[^ ]* /, ""); printf "%-60s %9.1f\n", $0, seconds }'
}
# ctest with its entries' times kept for the table: run_ctest JUNIT ARGS...
run_ctest() {
  local junit=$PWD/$1
  shift
  rm -f "$junit"
  junit_files+=("$junit")
  ctest --output-junit "$junit" "$@"
}
