#!/usr/bin/env python3
"""A table of totals through --matrix beside the same pairs through --batch, and beside RoutingKit.

    matrix_side_by_side.py --program ROADROUTE --database DB [--size 100] [--large 1000]
                           [--runs 5] [--seed 20270104] [--matrix-bench MATRIX_BENCH]
                           [--routingkit-table ROUTINGKIT_TABLE]

Origins and destinations are SIZE road names each, drawn with random.Random(SEED) from the
table's distinct names; requirement 1. Both runs read the network from the prepared copy (in a
cache folder of their own, prepared by a first run, its hierarchy written by a second) and are timed whole
process, start to exit, alternating, median of RUNS:

  * --matrix with the SIZE x SIZE table (JSON in, JSON out), --jobs 1;
  * --batch --jobs 1 with the same SIZE * SIZE pairs, one line each;

every cell is checked against the batch answer's distance. Then the LARGE x LARGE table by
--matrix --jobs 1 (whole process). With MATRIX_BENCH (bench/matrix_bench), the table's search
time alone and the hierarchy's build; with ROUTINGKIT_TABLE (bench/routingkit_table, built
against RoutingKit), RoutingKit's build and its answer to the same exported table, which it
checks against ours.
"""

import argparse
import json
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def names_of(database):
    db = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    seen, names = set(), []
    for (name,) in db.execute('SELECT roadname FROM "1" ORDER BY rowid'):
        if isinstance(name, str) and name not in seen:
            seen.add(name)
            names.append(name)
    db.close()
    return names


def timed(args, stdin_bytes, env):
    began = time.perf_counter()
    proc = subprocess.run(args, input=stdin_bytes, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    return time.perf_counter() - began, proc


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--database", required=True)
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--large", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=20270104)
    parser.add_argument("--matrix-bench")
    parser.add_argument("--routingkit-table")
    a = parser.parse_args()

    names = names_of(a.database)
    rng = random.Random(a.seed)
    origins = [rng.choice(names) for _ in range(a.size)]
    destinations = [rng.choice(names) for _ in range(a.size)]
    table = json.dumps({"origins": origins, "destinations": destinations,
                        "requirement": 1}).encode()
    lines = "".join(json.dumps({"start": o, "destination": d, "requirement": 1}) + "\n"
                    for o in origins for d in destinations).encode()

    with tempfile.TemporaryDirectory() as cache:
        env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="offscreen")
        # The copy is prepared of a database left alone for a moment (by the first run, which
        # reads the database); the first table from it writes its hierarchy into it.
        time.sleep(2.2)
        folder = os.path.join(cache, "roadroute", "prepared")
        sizes = []
        for _ in range(2):
            subprocess.run([a.program, a.database, "--matrix", "-"], input=table, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            sizes.append(sum(os.path.getsize(os.path.join(folder, c)) for c in os.listdir(folder)))
        copy_bytes = {"without_hierarchy": sizes[0], "with_hierarchy": sizes[1]}
        matrix_s, batch_s = [], []
        matrix_out = batch_out = None
        for _ in range(a.runs):
            t, proc = timed([a.program, a.database, "--matrix", "-", "--jobs", "1"], table, env)
            matrix_s.append(t)
            matrix_out = proc
            t, proc = timed([a.program, a.database, "--batch", "--jobs", "1"], lines, env)
            batch_s.append(t)
            batch_out = proc
        rows = json.loads(matrix_out.stdout)["rows"]
        answers = [json.loads(line) for line in batch_out.stdout.decode().splitlines()]
        differ = 0
        for k, answer in enumerate(answers):
            cell = rows[k // a.size][k % a.size]
            shown = answer["distance"]
            if (cell is None) != (shown == "") or (cell is not None and float(shown) != cell):
                differ += 1
        m, b = statistics.median(matrix_s), statistics.median(batch_s)
        print(json.dumps({"table": f"{a.size}x{a.size}", "matrix_ms": round(m * 1000, 1),
                          "batch_jobs_1_ms": round(b * 1000, 1), "ratio": round(b / m, 1),
                          "cells": len(answers), "cells_differing": differ,
                          "copy_bytes": copy_bytes}))

        big = a.large
        if big:
            rng = random.Random(a.seed + 1)
            large = json.dumps({"origins": [rng.choice(names) for _ in range(big)],
                                "destinations": [rng.choice(names) for _ in range(big)],
                                "requirement": 1}).encode()
            times = []
            for _ in range(max(1, a.runs // 2)):
                t, proc = timed([a.program, a.database, "--matrix", "-", "--jobs", "1"], large, env)
                times.append(t)
            print(json.dumps({"table": f"{big}x{big}", "matrix_ms": round(statistics.median(times) * 1000, 1),
                              "status": proc.returncode}))

    if a.matrix_bench:
        with tempfile.TemporaryDirectory() as export:
            proc = subprocess.run([a.matrix_bench, a.database, "--pairs", str(a.size),
                                   "--large", str(a.large), "--rounds", str(a.runs),
                                   "--seed", str(a.seed), "--export", export],
                                  stdout=subprocess.PIPE, text=True, check=True)
            sys.stdout.write(proc.stdout)
            if a.routingkit_table:
                proc = subprocess.run([a.routingkit_table, export, str(a.runs)],
                                      stdout=subprocess.PIPE, text=True, check=False)
                sys.stdout.write(proc.stdout)


if __name__ == "__main__":
    main()
