#!/usr/bin/env python3
"""--batch on every core: rates and peak memory with --jobs, side by side in one run.

  jobs_bench.py --program ROADROUTE [--baseline OLD_ROADROUTE] --database DB --geojson FILE
                [--baseline-jobs] [--lines 2000] [--runs 5] [--seed 20261215] [--jobs N]
                [--grid MAKE_NETWORK [--grid-records 1000000]]

Two batches of LINES random lines on DB (Gothenburg): by names (start, destination and
requirement drawn as bench/gothenburg_batch.py draws them) and by points ("from" and "to" at
vertices of the GeoJSON's ways moved a few metres, requirement drawn from 1 to 3). Each batch
is answered by

  * the program with --jobs 1 and with --jobs N (default: the processors this process may
    run on, at most 8), and
  * BASELINE (a build of an earlier commit), when given: as it comes (one that knows no --jobs
    answers one line after another), or with --baseline-jobs (one that knows --jobs) with
    --jobs 1 and --jobs N, its answers checked byte for byte against the program's,

every command in turn, round after round, so that all see the same machine load. Printed per
command: the median wall time start to exit, the lines a second over the whole process and
over the lines alone (less a run of one line: start-up and loading), and the peak resident
memory (the largest of the runs, from GNU time). The answers of --jobs N are checked byte for byte
against those of --jobs 1. The prepared copies, in a cache folder of the benchmark's own for each build (two builds'
formats of copy would replace each other), are made before the first round.

With --grid (bench/make_network of the same build), also a grid of GRID_RECORDS roads: one
query start to exit from its prepared copy beside `sqlite3` reading its table, in turn, RUNS
rounds (the copy is made before the first).
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import gothenburg_batch


def names_lines(database, count, seed):
    # The lines bench/gothenburg_batch.py draws, as batch lines.
    return [json.dumps({"start": start, "destination": destination, "requirement": requirement},
                       ensure_ascii=False)
            for start, destination, requirement in gothenburg_batch.make_lines(database, count, seed)]


def points_lines(geojson, count, seed):
    with open(geojson, encoding="utf-8") as f:
        features = json.load(f)["features"]
    vertices = []
    for feature in features:
        geometry = feature.get("geometry") or {}
        if geometry.get("type") == "LineString":
            vertices.extend(geometry["coordinates"])
        elif geometry.get("type") == "MultiLineString":
            for line in geometry["coordinates"]:
                vertices.extend(line)
    rng = random.Random(seed)

    def point():
        x, y = rng.choice(vertices)[:2]
        return [round(x + rng.uniform(-4e-5, 4e-5), 7), round(y + rng.uniform(-4e-5, 4e-5), 7)]

    return [json.dumps({"from": point(), "to": point(), "requirement": rng.choice((1, 2, 3))})
            for _ in range(count)]


def run(argv, stdin_path, env):
    """Wall seconds, peak resident kilobytes (GNU time's), standard output."""
    with open(stdin_path, "rb") as stdin, tempfile.TemporaryFile() as out, \
            tempfile.NamedTemporaryFile("r") as peak:
        began = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, stdin=stdin,
                              stdout=out, stderr=subprocess.PIPE, env=env, check=False)
        wall = time.perf_counter() - began
        if proc.returncode not in (0, 2):
            sys.exit(f"jobs_bench: {' '.join(argv)}: exit status {proc.returncode}: "
                     f"{proc.stderr.decode()}")
        out.seek(0)
        return wall, int(peak.read().split()[-1]), out.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--baseline-jobs", action="store_true")
    parser.add_argument("--database", required=True)
    parser.add_argument("--geojson", required=True)
    parser.add_argument("--lines", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--jobs", type=int, default=min(8, len(os.sched_getaffinity(0))))
    parser.add_argument("--grid")
    parser.add_argument("--grid-records", type=int, default=1000000)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="jobs_bench.")
    # The prepared copies in a cache folder of the benchmark's own.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CACHE_HOME=os.path.join(work, "cache"))
    procs = len(os.sched_getaffinity(0))
    print(f"processors available: {procs}; --jobs {args.jobs}; {args.lines} lines; "
          f"median of {args.runs} runs; load average {os.getloadavg()[0]:.1f}")
    batches = {
        "names": names_lines(args.database, args.lines, args.seed),
        "points": points_lines(args.geojson, args.lines, args.seed),
    }
    for label, lines in batches.items():
        path = os.path.join(work, f"{label}.jsonl")
        one = os.path.join(work, f"{label}-one.jsonl")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        with open(one, "w", encoding="utf-8") as f:
            f.write(lines[0] + "\n")
        commands = {
            "--jobs 1": [args.program, args.database, "--batch", "--jobs", "1"],
            f"--jobs {args.jobs}": [args.program, args.database, "--batch", "--jobs",
                                    str(args.jobs)],
        }
        if args.baseline and args.baseline_jobs:
            for jobs in (1, args.jobs):
                commands[f"baseline --jobs {jobs}"] = [args.baseline, args.database, "--batch",
                                                       "--jobs", str(jobs)]
        elif args.baseline:
            commands["baseline"] = [args.baseline, args.database, "--batch"]
        # Each build its own cache folder: two formats of prepared copy would replace each
        # other under the same name, and every run would read the database.
        envs = {key: dict(env, XDG_CACHE_HOME=os.path.join(work, "cache-" + argv[0].replace("/", "_")))
                for key, argv in commands.items()}
        for key, argv in commands.items():  # the prepared copies, and a warm cache
            run(argv, one, envs[key])
        walls = {k: [] for k in commands}
        ones = {k: [] for k in commands}
        peaks = {k: 0 for k in commands}
        outputs = {}
        for _ in range(args.runs):
            for key, argv in commands.items():
                wall, peak, out = run(argv, path, envs[key])
                walls[key].append(wall)
                peaks[key] = max(peaks[key], peak)
                outputs[key] = out
                ones[key].append(run(argv, one, envs[key])[0])
        same = all(out == outputs["--jobs 1"] for key, out in outputs.items()
                   if key != "baseline")
        print(f"Gothenburg, {args.lines} lines by {label} (--jobs {args.jobs} answers "
              f"{'byte for byte as' if same else 'UNLIKE'} --jobs 1"
              f"{', and so does the baseline' if args.baseline_jobs else ''})")
        rates = {}
        for key in commands:
            wall = statistics.median(walls[key])
            net = wall - statistics.median(ones[key])
            rates[key] = args.lines / wall
            print(f"  {key:20s} {wall * 1000:8.0f} ms  {args.lines / wall:8.0f} q/s whole, "
                  f"{args.lines / net if net > 0 else float('inf'):8.0f} q/s less start-up; "
                  f"peak {peaks[key] / 1024:6.1f} MiB")
        jobs_key = f"--jobs {args.jobs}"
        print(f"  --jobs {args.jobs} / --jobs 1: {rates[jobs_key] / rates['--jobs 1']:.2f}x the "
              f"rate (goal {0.75 * args.jobs:.2f}x), peak memory "
              f"{peaks[jobs_key] / peaks['--jobs 1']:.2f}x (goal at most 1.5x)")
        if args.baseline and args.baseline_jobs:
            for jobs in (1, args.jobs):
                print(f"  --jobs {jobs} / baseline --jobs {jobs}: "
                      f"{rates[f'--jobs {jobs}'] / rates[f'baseline --jobs {jobs}']:.2f}x the rate"
                      f"{' (goal at least 0.95x)' if jobs == 1 else ''}")
        elif args.baseline:
            print(f"  --jobs 1 / baseline: {rates['--jobs 1'] / rates['baseline']:.2f}x the rate "
                  f"(goal at least 0.95x)")
        if not same:
            sys.exit(1)

    if args.grid:
        grid = os.path.join(work, "grid.sqlite")
        subprocess.run([args.grid, "square", str(args.grid_records), grid], check=True,
                       stdout=subprocess.DEVNULL)
        time.sleep(2.5)  # left alone for a while, so that it is prepared
        side = int(round(args.grid_records ** 0.5))
        empty = os.path.join(work, "empty")
        open(empty, "w").close()
        query = [args.program, grid, "--start", "東0街0", "--destination",
                 f"東{side - 1}街{side - 1}", "--requirement", "1", "--json"]
        reading = ["sqlite3", grid, 'SELECT * FROM "1"']
        run(query, empty, env)
        walls = {"query": [], "sqlite3": []}
        peak = 0
        for _ in range(args.runs):
            wall, kb, _ = run(query, empty, env)
            walls["query"].append(wall)
            peak = max(peak, kb)
            walls["sqlite3"].append(run(reading, empty, env)[0])
        q, r = statistics.median(walls["query"]), statistics.median(walls["sqlite3"])
        print(f"The {args.grid_records}-road grid, one query from the prepared copy: "
              f"{q * 1000:.0f} ms (peak {peak / 1024:.0f} MiB), sqlite3 reading the table "
              f"{r * 1000:.0f} ms: {q / r:.2f}x (goal at most 0.28x)")


if __name__ == "__main__":
    main()
