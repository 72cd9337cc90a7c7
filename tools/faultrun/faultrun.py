#!/usr/bin/env python3
"""One-token faults drawn at random over source folders, each built and tried against the tests.

    faultrun.py list  --seed S --count N FOLDER...            the faults the seed draws
    faultrun.py run   --seed S --count N --build DIR --target T --test CMD FOLDER...

    e.g. from a copy of the tree, beside its Release build in build/release:
    faultrun.py run --seed 104 --count 70 --build build/release --target tests_game \
        --test "ctest -L game -j3 --stop-on-failure -Q" game/sim game/world

The tree is the working folder. `run` puts each fault in place in turn, builds the target in the
build folder, runs the test command there (a nonzero exit catches the fault) and puts the file
back; it writes one line a fault (number, file:line:column, the change, built/caught) to stdout and a
summary by folder at the end. A fault is one token: a comparison or a logical or arithmetic
operator swapped for its neighbour, a literal moved, true for false, or one simple statement
deleted. The same seed draws the same faults from the same tree.

`--share K/N` runs only the faults whose number is K modulo N, so N copies of the tree can take
the draw side by side. A copy made with `cp -a` after its build and mounted over the tree's own
path in a private mount namespace (`unshare -m`, `mount --bind COPY TREE`) sees its build folder
as up to date, and a fault rebuilds only what it touches.
"""
import argparse
import random
import re
import subprocess
import sys
import time
from pathlib import Path

SWAPS = {
    '<': '<=', '<=': '<', '>': '>=', '>=': '>', '==': '!=', '!=': '==',
    '&&': '||', '||': '&&', '+': '-', '-': '+', '*': '/', '/': '*',
    '+=': '-=', '-=': '+=', 'true': 'false', 'false': 'true',
}
TOKEN = re.compile(r'''
    (?P<skip>//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*')
  | (?P<number>(?<![\w.])(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?[fFuUlL]*(?![\w.]))
  | (?P<word>\b(?:true|false)\b)
  | (?P<op>->|\+\+|--|<<=|>>=|<<|>>|&&|\|\||<=|>=|==|!=|\+=|-=|\*=|/=|[<>+\-*/])
''', re.S | re.X)
# A statement that stands alone on its line: a call or an assignment, not a declaration,
# a return or a control line.
STATEMENT = re.compile(r'^\s*(?!return\b|case\b|default\b|break\b|continue\b|else\b|if\b|for\b|while\b|do\b|'
                       r'const\b|auto\b|static\b|int\d*_t\b|uint\d*_t\b|float\b|double\b|bool\b|int\b|char\b)'
                       r'[A-Za-z_][\w.\->\[\]()]*\s*(\(.*\)|[-+*/|&]?=[^=].*|\+\+|--);\s*$')


def binary_context(text, start, end):
    """Whether the operator between these offsets stands between two operands."""
    before = text[:start].rstrip()
    after = text[end:].lstrip()
    if not before or not after:
        return False
    return (before[-1].isalnum() or before[-1] in ')]_') and (after[0].isalnum() or after[0] in '(_.')


def moved_literal(token):
    m = re.match(r'^([\d.]+(?:[eE][-+]?\d+)?)([fFuUlL]*)$', token)
    if not m:
        return None
    digits, suffix = m.groups()
    if '.' in digits or 'e' in digits.lower():
        value = float(digits)
        moved = 1.0 if value == 0.0 else value * 1.5
        return repr(moved) + (suffix or '')
    return str(int(digits) + 1) + suffix


def sites(path):
    """Every fault of the file: (offset, length, replacement, description)."""
    text = path.read_text()
    lines = text.split('\n')
    out = []
    in_macro = set()
    offset = 0
    line_starts = []
    for i, line in enumerate(lines):
        line_starts.append(offset)
        offset += len(line) + 1
        if line.lstrip().startswith('#'):
            in_macro.add(i)
    def line_of(pos):
        lo, hi = 0, len(line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if line_starts[mid] <= pos:
                lo = mid
            else:
                hi = mid - 1
        return lo
    for m in TOKEN.finditer(text):
        if m.group('skip'):
            continue
        start, end = m.span()
        line = line_of(start)
        if line in in_macro:
            continue
        token = m.group(0)
        if m.group('number'):
            moved = moved_literal(token)
            if moved:
                out.append((start, end - start, moved, f'{token} -> {moved}'))
        elif token in SWAPS:
            if m.group('op') and token in '+-*/<>' and not binary_context(text, start, end):
                continue
            out.append((start, end - start, SWAPS[token], f'{token} -> {SWAPS[token]}'))
    for i, line in enumerate(lines):
        previous = lines[i - 1].rstrip() if i > 0 else ''
        # A statement under an unbraced if/for/else is left alone: deleting it moves the next one.
        if STATEMENT.match(line) and not previous.endswith(')') and not previous.endswith('else'):
            out.append((line_starts[i], len(line), '', 'deleted: ' + line.strip()))
    return text, out


def draw(folders, seed, count):
    """An equal share of the count from each folder, the folders taking turns (a run cut short
    has tried each folder alike)."""
    rng = random.Random(seed)
    shares = []
    for folder in folders:
        every = []
        for path in sorted(Path(folder).glob('*.cpp')):
            _, found = sites(path)
            every += [(path, s) for s in found]
        shares.append(rng.sample(every, min(count // len(folders), len(every))))
    return [fault for turn in zip(*shares) for fault in turn]


def run(cmd, cwd, log):
    with open(log, 'w') as f:
        return subprocess.run(cmd, shell=True, cwd=cwd, stdout=f, stderr=subprocess.STDOUT).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=['list', 'run'])
    parser.add_argument('--seed', type=int, required=True)
    parser.add_argument('--count', type=int, required=True)
    parser.add_argument('--build')
    parser.add_argument('--target', default='all')
    parser.add_argument('--test')
    parser.add_argument('--only', default='', help='comma-separated fault numbers to run')
    parser.add_argument('--share', default='0/1', help='K/N: only the faults whose number is K modulo N')
    parser.add_argument('--build-jobs', type=int, default=3)
    parser.add_argument('folders', nargs='+')
    args = parser.parse_args()
    faults = draw(args.folders, args.seed, args.count)
    only = {int(n) for n in args.only.split(',') if n}
    share, shares = (int(k) for k in args.share.split('/'))
    build = f'cmake --build {args.build} -j{args.build_jobs} --target {args.target}'
    logs = Path(args.build or '.').resolve()
    tally = {}
    for n, (path, (start, length, replacement, what)) in enumerate(faults, 1):
        text = path.read_text()
        line = text.count('\n', 0, start) + 1
        column = start - text.rfind('\n', 0, start)
        where = f'{path}:{line}:{column}'
        if args.mode == 'list' or (only and n not in only) or n % shares != share:
            if args.mode == 'list':
                print(f'{n}\t{where}\t{what}', flush=True)
            continue
        path.write_text(text[:start] + replacement + text[start + length:])
        began = time.time()
        try:
            built = run(build, '.', logs / f'faultrun-{args.seed}-build.log') == 0
            caught = built and run(args.test, args.build, logs / f'faultrun-{args.seed}-{n}.log') != 0
        finally:
            path.write_text(text)
        verdict = 'caught' if caught else ('survived' if built else 'not-built')
        folder = str(path.parent)
        tally.setdefault(folder, {}).setdefault(verdict, 0)
        tally[folder][verdict] += 1
        print(f'{n}\t{where}\t{what}\t{verdict}\t{time.time() - began:.0f}s', flush=True)
    if args.mode == 'run':
        run(build, '.', logs / f'faultrun-{args.seed}-build.log')
        for folder, counts in sorted(tally.items()):
            print(folder, ' '.join(f'{k}={v}' for k, v in sorted(counts.items())))


if __name__ == '__main__':
    sys.exit(main())
