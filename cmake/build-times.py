#!/usr/bin/env python3
"""Where a build's time went, from the build folder's .ninja_log.

    cmake/build-times.py BUILD_DIR [N]

Sums the steps' times by kind (compile, link, precompiled header, other) and
by part of the tree (product code, test code, benchmarks), then lists the N
slowest steps (25 by default). A step's time is the wall time ninja saw; on
cores that nothing else uses it is the step's CPU time. Only the last run of
each output counts.
"""
import collections
import re
import sys


def kind(out):
    if out.endswith('.gch') or 'cmake_pch' in out:
        return 'pch'
    if out.endswith('.o'):
        return 'compile'
    if out.startswith(('bin/', 'lib/')):
        return 'link'
    return 'other'


def part(out):
    first, name = out.split('/')[0], out.split('/')[-1]
    if first in ('bin', 'lib'):
        if re.search(r'(_test|_fuzz)$', name) or 'test' in name.lower():
            return 'tests'
        return 'bench' if name.startswith('bench') else 'product'
    if first == 'CMakeFiles':
        return 'shared pch'
    return {'tests': 'tests', 'bench': 'bench'}.get(first, 'product')


def main():
    folder = sys.argv[1]
    slowest = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    steps = {}
    with open(folder + '/.ninja_log') as log:
        for line in log:
            if line.startswith('#'):
                continue
            start, end, _, out, _ = line.rstrip('\n').split('\t')
            steps[out] = (int(end) - int(start)) / 1000
    total = collections.Counter()
    count = collections.Counter()
    for out, seconds in steps.items():
        key = (kind(out), part(out))
        total[key] += seconds
        count[key] += 1
    print(f'{folder}: {len(steps)} steps, {sum(total.values()) / 60:.1f} min of step time')
    for key, seconds in total.most_common():
        print(f'  {key[0]:8} {key[1]:11} {count[key]:5} steps {seconds:8.0f} s'
              f'  average {seconds / count[key]:5.1f} s')
    print('slowest steps:')
    for out, seconds in sorted(steps.items(), key=lambda s: -s[1])[:slowest]:
        print(f'  {seconds:7.1f} s  {out}')


if __name__ == '__main__':
    main()
