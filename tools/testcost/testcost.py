#!/usr/bin/env python3
"""Processor seconds of each CTest entry: user + system of the entry's whole process tree.

    testcost.py BUILD [-j N] [--top K] [--tsv FILE] [CTEST ARGS...]

    e.g.  tools/testcost/testcost.py build/asan -j2 -LE '^fuzz$'
          tools/testcost/testcost.py build/asan -R 'playthrough' --tsv cost.tsv

The entries are the ones `ctest --show-only=json-v1 CTEST ARGS` lists; each runs with its own
command, environment and working folder, in parallel (N at a time), in the order its DEPENDS and
fixtures ask (a fixture's set-up before the entries that need it, its clean-up after them) and never
beside an entry that holds one of its resource locks. An entry runs under a small reaper (this
script again, as a child subreaper): its processes that outlive their parent are killed once the
entry's own process ends, and reaped, so that the reaper's rusage (wait4) holds the whole tree's
user and system seconds, the reaper's own start (about 0.03 s) with them. The time limit is the
entry's own TIMEOUT, else --timeout; a late entry's processes are killed.

Printed: the K entries with the most processor seconds (user, system, wall, the exit), the sums by
label and the whole; --tsv writes every entry. Whether an entry passed is its exit status (or, for
an entry with a pass expression, the expression found in its output); WILL_FAIL is honoured.
"""
import argparse
import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

PR_SET_CHILD_SUBREAPER = 36


class Entry:
    def __init__(self, test):
        self.name = test['name']
        self.command = test.get('command') or []
        props = {p['name']: p['value'] for p in test.get('properties', [])}
        self.env = dict(os.environ)
        for pair in props.get('ENVIRONMENT', []):
            key, _, value = pair.partition('=')
            self.env[key] = value
        self.cwd = props.get('WORKING_DIRECTORY')
        self.timeout = props.get('TIMEOUT')
        self.labels = props.get('LABELS', [])
        self.depends = set(props.get('DEPENDS', []))
        self.setup = set(props.get('FIXTURES_SETUP', []))
        self.cleanup = set(props.get('FIXTURES_CLEANUP', []))
        self.required = set(props.get('FIXTURES_REQUIRED', []))
        self.locks = set(props.get('RESOURCE_LOCK', []))
        self.will_fail = bool(props.get('WILL_FAIL', False))
        self.pass_regex = props.get('PASS_REGULAR_EXPRESSION', [])
        self.after = set()  # names of the entries that must end first
        self.user = self.system = self.wall = 0.0
        self.status = 'not run'


def list_entries(build, ctest_args):
    out = subprocess.run(['ctest', '--test-dir', build, '--show-only=json-v1', *ctest_args],
                         check=True, capture_output=True, text=True).stdout
    entries = [Entry(t) for t in json.loads(out)['tests']]
    names = {e.name for e in entries}
    for e in entries:
        e.after = {d for d in e.depends if d in names}
        for other in entries:
            if other is e:
                continue
            # A set-up goes before the entries needing its fixture; a clean-up after them.
            if (other.setup & e.required) and not (e.setup & other.setup):
                e.after.add(other.name)
            if e.cleanup and (other.required | other.setup) & e.cleanup and not other.cleanup & e.cleanup:
                e.after.add(other.name)
    return entries


def passed(entry, code, output):
    if code is None:
        return False
    ok = code == 0
    if entry.pass_regex:
        ok = any(re.search(p, output, re.S) for p in entry.pass_regex)  # CMake's '.' takes a newline too
    return ok != entry.will_fail


def reap(command):
    """The reaper: runs COMMAND in a process group of its own, then ends and reaps what it left."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    child = subprocess.Popen(command, process_group=0) if sys.version_info >= (3, 11) else \
        subprocess.Popen(command, preexec_fn=lambda: os.setpgid(0, 0))

    def kill_group(*_):
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    signal.signal(signal.SIGTERM, kill_group)
    code = child.wait()
    kill_group()
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    return 128 - code if code < 0 else code


def run(entry, default_timeout):
    limit = float(entry.timeout) if entry.timeout else default_timeout
    start = time.monotonic()
    proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), '--reap', *entry.command], cwd=entry.cwd,
                            env=entry.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(proc.stdout.read()))
    reader.start()
    killer = threading.Timer(limit, proc.terminate)
    killer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    killer.cancel()
    late = time.monotonic() - start >= limit
    reader.join()
    entry.wall = time.monotonic() - start
    entry.user, entry.system = usage.ru_utime, usage.ru_stime
    output = b''.join(chunks).decode(errors='replace')
    entry.status = 'timeout' if late else ('passed' if passed(entry, proc.returncode, output) else
                                           'failed (%d)' % proc.returncode)
    return output


def main():
    if len(sys.argv) > 2 and sys.argv[1] == '--reap':
        return reap(sys.argv[2:])
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build')
    parser.add_argument('-j', type=int, default=2)
    parser.add_argument('--top', type=int, default=25)
    parser.add_argument('--tsv')
    parser.add_argument('--timeout', type=float, default=900)
    parser.add_argument('--output-on-failure', action='store_true')
    args, ctest_args = parser.parse_known_args()

    entries = list_entries(args.build, ctest_args)
    by_name = {e.name: e for e in entries}
    pending = list(entries)
    running, locks = {}, set()
    lock = threading.Condition()
    begin = time.monotonic()

    def worker(entry):
        output = run(entry, args.timeout)
        if entry.status != 'passed' and args.output_on_failure:
            sys.stdout.write(output)
        with lock:
            del running[entry.name]
            locks.difference_update(entry.locks)
            print('%-70s %-10s %7.1f cpu %7.1f wall' % (entry.name, entry.status, entry.user + entry.system,
                                                        entry.wall), flush=True)
            lock.notify_all()

    with lock:
        while pending or running:
            ready = [e for e in pending if len(running) < args.j and not e.locks & locks
                     and all(by_name[a].status != 'not run' and a not in running for a in e.after)]
            for entry in ready[:max(0, args.j - len(running))]:
                if entry.locks & locks:
                    continue
                pending.remove(entry)
                running[entry.name] = entry
                entry.status = 'running'
                locks.update(entry.locks)
                threading.Thread(target=worker, args=(entry,)).start()
            lock.wait(1.0)
    wall = time.monotonic() - begin

    entries.sort(key=lambda e: e.user + e.system, reverse=True)
    print('\n%-70s %9s %8s %8s %8s  %s' % ('entry', 'processor', 'user', 'system', 'wall', 'status'))
    for e in entries[:args.top]:
        print('%-70s %9.1f %8.1f %8.1f %8.1f  %s' % (e.name, e.user + e.system, e.user, e.system, e.wall, e.status))
    sums = {}
    for e in entries:
        for label in e.labels or ['(none)']:
            sums.setdefault(label, [0, 0.0])
            sums[label][0] += 1
            sums[label][1] += e.user + e.system
    print('\n%-20s %8s %10s' % ('label', 'entries', 'processor'))
    for label, (count, cpu) in sorted(sums.items(), key=lambda kv: -kv[1][1]):
        print('%-20s %8d %10.1f' % (label, count, cpu))
    total = sum(e.user + e.system for e in entries)
    failed = [e.name for e in entries if e.status != 'passed']
    print('\n%d entries, %.1f processor-s (user %.1f, system %.1f), %.1f wall s at -j%d'
          % (len(entries), total, sum(e.user for e in entries), sum(e.system for e in entries), wall, args.j))
    if failed:
        print('not passed: ' + ' '.join(failed))
    if args.tsv:
        with open(args.tsv, 'w') as tsv:
            tsv.write('entry\tprocessor\tuser\tsystem\twall\tstatus\n')
            for e in entries:
                tsv.write('%s\t%.2f\t%.2f\t%.2f\t%.2f\t%s\n' % (e.name, e.user + e.system, e.user, e.system, e.wall,
                                                                 e.status))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
