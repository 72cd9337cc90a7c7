#!/bin/sh
# builder_maths_check.sh CMAKE CHECK: the check of tools/ for library transcendental calls, over a
# table of one-file trees: each line of the table is what it must say (found/clean) and the lines
# (\n between them) of tools/gamedata/a.cpp, after a first line of its own.
set -u
cmake=$1
check=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/builder-maths.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
while IFS='|' read -r expect source; do
  [ -n "$expect" ] || continue
  rm -rf "$work/tree" && mkdir -p "$work/tree/tools/gamedata" "$work/tree/tools/detmath"
  printf 'int a = 1;\n%b\n' "$source" > "$work/tree/tools/gamedata/a.cpp"
  printf 'double S(double x) { return std::sin(x); }\n' > "$work/tree/tools/detmath/detmath.cpp"
  "$cmake" -DROOT="$work/tree" -P "$check" > "$work/out" 2>&1
  r=$?
  if [ "$expect" = found ]; then
    if [ $r -eq 0 ] || ! grep -q 'tools/gamedata/a.cpp:[0-9]*:' "$work/out"; then
      echo "not found: $source"; cat "$work/out"; failures=$((failures + 1))
    fi
  elif [ $r -ne 0 ]; then
    echo "found where none is: $source"; cat "$work/out"; failures=$((failures + 1))
  fi
done <<'TABLE'
found|  const float s = std::sin(a);
found|  const double e = exp(-4.0 * t);
found|  const float p = std::powf(b, 2.0f);
found|  return ::atan2(y, x) + std::cos (y);
found|  x = 0.5 * log10(v); // the level
found|  const double h = std::hypot(x, y);
found|  // A test's picture (fixture only: library maths)\n  a = 1;\n\n  const float c = std::cos(r);
clean|  const float s = detmath::SinF(a);
clean|  const double r = std::sqrt(x) + std::floor(y) + std::fmod(z, 2.0);
clean|  // the sin(x) of a comment
clean|  std::string t = "cos(0)";
clean|  const double c = catalog(3) + record.log(2) + p->exp(1);
clean|  // A test's picture (fixture only: library maths)\n  const float c = std::cos(r);
TABLE
[ $failures -eq 0 ] || exit 1
echo "the check finds every library call of the table and nothing else"
