#!/bin/sh
# builder_maths_check.sh CMAKE CHECK: the check of tools/ and of the builders' game sources for
# library transcendental calls, over a table of small trees: each line of the table is what it must
# say (found/clean), the file it writes and that file's lines (\n between them), after a first line
# of its own. Every tree holds a clean tree line compile and the Toolbox's own sine (not read).
set -u
cmake=$1
check=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/builder-maths.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
while IFS='|' read -r expect path source; do
  [ -n "$expect" ] || continue
  rm -rf "$work/tree" && mkdir -p "$work/tree/tools/gamedata" "$work/tree/toolbox" "$work/tree/game/world"
  printf 'int t = 1;\n' > "$work/tree/game/world/treeline.cpp"
  printf 'double S(double x) { return std::sin(x); }\n' > "$work/tree/toolbox/tbdetmath.cpp"
  printf 'int a = 1;\n%b\n' "$source" > "$work/tree/$path"
  "$cmake" -DROOT="$work/tree" -P "$check" > "$work/out" 2>&1
  r=$?
  if [ "$expect" = found ]; then
    if [ $r -eq 0 ] || ! grep -q "$path:[0-9]*:" "$work/out"; then
      echo "not found: $source"; cat "$work/out"; failures=$((failures + 1))
    fi
  elif [ $r -ne 0 ]; then
    echo "found where none is: $source"; cat "$work/out"; failures=$((failures + 1))
  fi
done <<'TABLE'
found|tools/gamedata/a.cpp|  const float s = std::sin(a);
found|tools/gamedata/a.cpp|  const double e = exp(-4.0 * t);
found|tools/gamedata/a.cpp|  const float p = std::powf(b, 2.0f);
found|tools/gamedata/a.cpp|  return ::atan2(y, x) + std::cos (y);
found|tools/gamedata/a.cpp|  x = 0.5 * log10(v); // the level
found|tools/gamedata/a.cpp|  const double h = std::hypot(x, y);
found|tools/gamedata/a.cpp|  // A test's picture (fixture only: library maths)\n  a = 1;\n\n  const float c = std::cos(r);
clean|tools/gamedata/a.cpp|  const float s = detmath::SinF(a);
clean|tools/gamedata/a.cpp|  const double r = std::sqrt(x) + std::floor(y) + std::fmod(z, 2.0);
clean|tools/gamedata/a.cpp|  // the sin(x) of a comment
clean|tools/gamedata/a.cpp|  std::string t = "cos(0)";
clean|tools/gamedata/a.cpp|  const double c = catalog(3) + record.log(2) + p->exp(1);
clean|tools/gamedata/a.cpp|  // A test's picture (fixture only: library maths)\n  const float c = std::cos(r);
found|game/world/treeline.cpp|  tree.x = p.x + r * std::cos(a);
clean|game/world/treeline.cpp|  tree.x = p.x + r * detmath::CosF(a);
TABLE
# A tree without the tree line's compile is refused, not passed as clean.
rm -rf "$work/tree" && mkdir -p "$work/tree/tools/gamedata"
printf 'int a = 1;\n' > "$work/tree/tools/gamedata/a.cpp"
if "$cmake" -DROOT="$work/tree" -P "$check" > "$work/out" 2>&1 || ! grep -q 'treeline.cpp is not in the tree' "$work/out"; then
  echo "a tree without game/world/treeline.cpp passed"; cat "$work/out"; failures=$((failures + 1))
fi
[ $failures -eq 0 ] || exit 1
echo "the check finds every library call of the table and nothing else"
