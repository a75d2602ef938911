#!/usr/bin/env python3
"""Whole-process figures: the headless query against the Qt floor program.

Runs the two commands alternately (query, floor, query, floor, ...) so that both see the
same machine load, and prints for each the median wall time from start to exit and the
median peak resident memory, and the ratios query / floor. Wall time is taken around the
child process. Peak memory is the "Maximum resident set size" of `/usr/bin/time`, run in a
second run of each command in the same rotation: a child started from Python reports at
least Python's own resident size (the kernel keeps the high-water mark of the memory image
the child had before its exec), which hides the size of a small program.

Usage: whole_process.py --runs N --query "COMMAND LINE" --floor "COMMAND LINE"
                        [--step "NAME=COMMAND LINE"]...

Each --step is measured in the same rotation and printed with its excess over the floor:
the pieces of the query's cost.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv, env):
    start = time.perf_counter_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, _ = os.wait4(proc.pid, 0)
    wall_ns = time.perf_counter_ns() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit(f"whole_process: {shlex.join(argv)} exited with {proc.returncode}: {err}")
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *argv], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        rss = int(report.read().split()[-1])
    return wall_ns / 1e6, rss  # milliseconds, KiB


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--query", required=True, help="the headless query, one shell word list")
    parser.add_argument("--floor", required=True, help="the floor program, one shell word list")
    parser.add_argument("--step", action="append", default=[], help="NAME=COMMAND LINE")
    args = parser.parse_args()
    commands = {"query": shlex.split(args.query), "floor": shlex.split(args.floor)}
    for step in args.step:
        name, _, line = step.partition("=")
        commands[name] = shlex.split(line)

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for _ in range(args.warmup):  # fill the page cache and the font cache
        for argv in commands.values():
            run_once(argv, env)

    figures = {name: ([], []) for name in commands}
    for _ in range(args.runs):
        for name, argv in commands.items():
            wall, rss = run_once(argv, env)
            figures[name][0].append(wall)
            figures[name][1].append(rss)

    medians = {}
    print(f"whole process, {args.runs} interleaved runs each, QT_QPA_PLATFORM=offscreen")
    for name in ("query", "floor"):
        argv = commands[name]
        walls, rsss = figures[name]
        medians[name] = (statistics.median(walls), statistics.median(rsss))
        print(f"  {name}: {shlex.join(argv)}")
        print(
            f"    wall ms: median {medians[name][0]:.1f}"
            f"  min {min(walls):.1f}  max {max(walls):.1f}"
        )
        print(
            f"    peak RSS KiB: median {medians[name][1]:.0f}"
            f"  min {min(rsss)}  max {max(rsss)}"
        )
    wall_ratio = medians["query"][0] / medians["floor"][0]
    rss_ratio = medians["query"][1] / medians["floor"][1]
    print(f"  ratio query/floor: wall {wall_ratio:.3f} (goal <= 0.4)"
          f"  peak RSS {rss_ratio:.3f} (goal <= 0.6)")
    # Per-run ratios of neighbouring runs: robust against slow drifts in machine load.
    paired = [q / f for q, f in zip(figures["query"][0], figures["floor"][0])]
    print(f"  median of paired wall ratios: {statistics.median(paired):.3f}")

    steps = [name for name in commands if name not in ("query", "floor")]
    if steps:
        floor_wall, floor_rss = medians["floor"]
        print("  pieces (median, and excess over the floor):")
        for name in steps:
            walls, rsss = figures[name]
            wall, rss = statistics.median(walls), statistics.median(rsss)
            print(
                f"    {name:<24} wall {wall:6.1f} ms ({wall - floor_wall:+6.1f})"
                f"  peak RSS {rss:6.0f} KiB ({rss - floor_rss:+6.0f})"
                f"   {shlex.join(commands[name])}"
            )


if __name__ == "__main__":
    main()
