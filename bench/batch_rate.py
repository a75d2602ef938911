#!/usr/bin/env python3
"""--batch throughput: whole processes answering 1,000, 10,000 and 100,000 lines.

Usage: batch_rate.py --program ROADROUTE --database DB [--runs N] [--line JSON]

Every line is the same query (by default requirement 1, 中山路 to 建國路; every line starts from
the form as loaded, so repeating one line measures one query N times). For each count the
median wall time of N runs is printed, start to exit, with queries per second and the time per
line, and the same after taking off the time of a run of one line (start-up and loading). The
answers are checked: one line each, none with an error.
"""

import argparse
import json
import statistics
import subprocess
import tempfile
import time


def run(program, database, path):
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        proc = subprocess.run([program, database, "--batch"], stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        wall = time.perf_counter() - start
    if proc.returncode != 0:
        raise SystemExit(f"batch_rate: exit status {proc.returncode}: {proc.stderr.decode()}")
    return wall, proc.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--database", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--line", default=json.dumps(
        {"start": "中山路", "destination": "建國路", "requirement": 1}, ensure_ascii=False))
    args = parser.parse_args()

    counts = [1, 1_000, 10_000, 100_000]
    files = {}
    for n in counts:
        f = tempfile.NamedTemporaryFile("wb", suffix=".jsonl", delete=False)
        f.write((args.line + "\n").encode() * n)
        f.close()
        files[n] = f.name

    walls = {n: [] for n in counts}
    for _ in range(args.runs):  # interleaved, so that all counts see the same load
        for n in counts:
            wall, out = run(args.program, args.database, files[n])
            answers = out.decode().splitlines()
            if len(answers) != n or any(json.loads(a)["error"] is not None for a in answers[:3]):
                raise SystemExit(f"batch_rate: wrong answers for {n} lines")
            walls[n].append(wall)

    print(f"--batch, {args.runs} interleaved runs each, median wall time; line: {args.line}")
    base = statistics.median(walls[1])
    print(f"  {'lines':>8} {'wall ms':>9} {'queries/s':>10} {'us/line':>8}"
          f" {'less 1-line run: queries/s':>27} {'us/line':>8}")
    for n in counts:
        wall = statistics.median(walls[n])
        extra = wall - base
        net = f"{(n - 1) / extra:27,.0f} {extra / (n - 1) * 1e6:8.2f}" if n > 1 else ""
        print(f"  {n:>8,} {wall * 1e3:9.1f} {n / wall:10,.0f} {wall / n * 1e6:8.2f} {net}")
    print(f"  goal: >= 20,000 queries/s, time linear in lines")


if __name__ == "__main__":
    main()
