#!/usr/bin/env python3
"""Two builds answering the same --batch lines, in alternating runs: wall and user time, and
whether their answers are byte for byte the same.

    batch_side_by_side.py --before PROGRAM --after PROGRAM --database DB --lines FILE [--runs 5]

Each run is a whole process, start to exit. Prints, for each build, the median and fastest
wall time, the median user time and queries a second at the median; then the ratio after/before of the medians, and "answers identical" or the first
line where they differ (the answers of every run are compared with the first run's).
"""

import argparse
import os
import resource
import statistics
import subprocess
import time


def run(program, database, lines):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with open(lines, "rb") as stdin:
        began = time.perf_counter()
        proc = subprocess.Popen([program, database, "--batch"], stdin=stdin, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        wall = time.perf_counter() - began
    if proc.returncode != 0:
        raise SystemExit(f"{program}: exit status {proc.returncode}: {err.decode()}")
    return wall, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--database", required=True)
    parser.add_argument("--lines", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with open(args.lines, "rb") as f:
        count = sum(1 for _ in f)

    figures = {"before": [], "after": []}
    answers = {}
    for _ in range(args.runs):
        for name in ("before", "after"):
            program = getattr(args, name)
            # Children's usage before and after the run: the difference is this run's.
            start = resource.getrusage(resource.RUSAGE_CHILDREN)
            wall, out = run(program, args.database, args.lines)
            end = resource.getrusage(resource.RUSAGE_CHILDREN)
            figures[name].append((wall, end.ru_utime - start.ru_utime))
            if name not in answers:
                answers[name] = out
            elif out != answers[name]:
                print(f"{name}: a run answered differently from its first run")

    for name, runs in figures.items():
        walls = [w for w, _ in runs]
        users = [u for _, u in runs]
        median = statistics.median(walls)
        print(f"{name}: wall median {median * 1000:.0f} ms (fastest {min(walls) * 1000:.0f} ms), "
              f"user median {statistics.median(users) * 1000:.0f} ms, "
              f"{count / median:.0f} queries a second")
    ratio = statistics.median(w for w, _ in figures["after"]) / statistics.median(
        w for w, _ in figures["before"])
    print(f"after/before, median wall: {ratio:.3f}")
    if answers["before"] == answers["after"]:
        print(f"answers identical ({len(answers['after'])} bytes, {count} lines)")
    else:
        a = answers["before"].splitlines()
        b = answers["after"].splitlines()
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                print(f"answers differ first at line {i + 1}:\n  before {x.decode()}\n  after  {y.decode()}")
                break
        else:
            print(f"answers differ in length: {len(a)} against {len(b)} lines")


if __name__ == "__main__":
    main()
