#!/usr/bin/env python3
"""--batch on a real network beside NetworkX and pgRouting answering the same pairs one by one.

    gothenburg_batch.py --program ROADROUTE --database DB [--lines 2000] [--seed 20261215]
                        [--runs 3]

The lines draw start, destination and requirement uniformly from the table's distinct road
names and {1, 2, 3} with random.Random(SEED). roadroute answers them all in one --batch
process (whole process, start to exit, median of RUNS; also less a one-line run, that is less
start-up and loading). The peers answer the same (start, destination) pairs one query each,
from the first record of the start name to the first record of the destination name, on the
links as the loader makes them present (bench/scale.py's read_links):

  * NetworkX: dijkstra_path_length per pair, weighted by length for requirements 1 and 2 and
    by time for 3; building the graph is not counted;
  * pgRouting: pgr_dijkstraCost per pair in one psql session, its edge query included, the
    sum of psql's \\timing (server time; no process start per query), when PGHOST names a
    server (bench/pg_throwaway.sh starts one).

Requirement 2 is roadroute's greedy trace, which has no peer; the peers answer it as a least
length, which costs them the same as requirement 1. roadroute's destination is any record of
the name, the peers' the first one; the totals are not compared here (bench/gothenburg_check
does that on uniquely named records).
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scale import networkx_graph, read_links, psql  # noqa: E402


def make_lines(database, count, seed):
    db = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    names = []
    seen = set()
    for (name,) in db.execute('SELECT roadname FROM "1" ORDER BY rowid'):
        if name not in seen:
            seen.add(name)
            names.append(name)
    db.close()
    rng = random.Random(seed)
    return [(rng.choice(names), rng.choice(names), rng.choice((1, 2, 3))) for _ in range(count)]


def run_batch(program, database, path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with open(path, "rb") as stdin:
        began = time.perf_counter()
        proc = subprocess.run([program, database, "--batch"], stdin=stdin, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        wall = time.perf_counter() - began
    if proc.returncode != 0:
        raise SystemExit(f"gothenburg_batch: exit status {proc.returncode}: {proc.stderr.decode()}")
    return wall, [json.loads(a) for a in proc.stdout.decode().splitlines()]


def networkx_pairs(links, pairs):
    import networkx as nx

    g = networkx_graph(links)
    g.add_nodes_from(p for pair in pairs for p in pair[:2])
    by_length = (lambda u, v, d: d["length"])
    by_time = (lambda u, v, d: d["time"])
    answered = 0
    began = time.perf_counter()
    for s, t, req in pairs:
        try:
            nx.dijkstra_path_length(g, s, t, weight=by_time if req == 3 else by_length)
            answered += 1
        except nx.NetworkXNoPath:
            pass
    return time.perf_counter() - began, answered


def pgrouting_pairs(links, pairs):
    table = "gothenburg_links"
    psql("-c", f"DROP TABLE IF EXISTS {table}",
         "-c", f"CREATE TABLE {table} (id bigint, source bigint, target bigint,"
               " length float8, time float8)")
    rows = "".join(f"{k}\t{a + 1}\t{b + 1}\t{float(length)!r}\t{float(speed)!r}\n"
                   for k, (a, b, length, speed) in enumerate(links, 1))
    psql("-c", f"COPY {table} FROM STDIN", stdin=rows)
    psql("-c", f"ANALYZE {table}")
    script = ["\\timing on"]
    for s, t, req in pairs:
        col = "time" if req == 3 else "length"
        edges = (f"SELECT id, source, target, CASE WHEN {col} = 0 OR {col} = 'NaN'"
                 f" THEN -1 ELSE {col} END AS cost FROM {table}")
        script.append(f"SELECT agg_cost FROM pgr_dijkstraCost($${edges}$$, {s + 1}, {t + 1});")
    began = time.perf_counter()
    out = psql(stdin="\n".join(script) + "\n")
    wall = time.perf_counter() - began
    times = [float(x.split()[1]) for x in out.splitlines() if x.startswith("Time: ")]
    answered = sum(1 for x in out.splitlines() if x and not x.startswith(("Time: ", "Timing")))
    psql("-c", f"DROP TABLE {table}")
    if len(times) != len(pairs):
        raise SystemExit(f"gothenburg_batch: psql timed {len(times)} of {len(pairs)} queries")
    return sum(times) / 1e3, wall, answered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--database", required=True)
    parser.add_argument("--lines", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    lines = make_lines(args.database, args.lines, args.seed)
    files = {}
    for n in (1, len(lines)):
        f = tempfile.NamedTemporaryFile("wb", suffix=".jsonl", delete=False)
        for s, d, r in lines[:n]:
            f.write((json.dumps({"start": s, "destination": d, "requirement": r},
                                ensure_ascii=False) + "\n").encode())
        f.close()
        files[n] = f.name

    walls = {n: [] for n in files}
    answers = []
    for _ in range(args.runs):  # interleaved, so that both counts see the same load
        for n, path in files.items():
            wall, answers_n = run_batch(args.program, args.database, path)
            if len(answers_n) != n:
                raise SystemExit(f"gothenburg_batch: {len(answers_n)} answers to {n} lines")
            walls[n].append(wall)
            if n > 1:
                answers = answers_n
    for path in files.values():
        os.unlink(path)
    n = len(lines)
    whole = statistics.median(walls[n])
    net = whole - statistics.median(walls[1])
    routed = sum(1 for a in answers if a.get("distance") or a.get("time"))
    print(f"--batch, {n:,} random lines (seed {args.seed}, requirements 1/2/3:"
          f" {', '.join(str(sum(1 for x in lines if x[2] == r)) for r in (1, 2, 3))}),"
          f" {args.database}")
    print(f"  roadroute --batch, whole process, median of {args.runs}: {whole * 1e3:,.0f} ms,"
          f" {n / whole:,.0f} queries/s; less a one-line run (start-up, loading):"
          f" {net * 1e3:,.0f} ms, {(n - 1) / net:,.0f} queries/s; {routed:,} lines with a route")

    links, _, _, records = read_links(args.database, lines[0][0], lines[0][1])
    db = sqlite3.connect(f"file:{args.database}?mode=ro", uri=True)
    first = {}
    for i, (name,) in enumerate(db.execute('SELECT roadname FROM "1" ORDER BY rowid')):
        first.setdefault(name, i)
    db.close()
    pairs = [(first[s], first[d], r) for s, d, r in lines]

    nx_s, nx_answered = networkx_pairs(links, pairs)
    print(f"  NetworkX dijkstra_path_length, one by one, queries only: {nx_s * 1e3:,.0f} ms,"
          f" {n / nx_s:,.0f} queries/s ({nx_answered:,} with a path);"
          f" roadroute's whole process is {nx_s / whole:.2f}x as fast")
    if os.environ.get("PGHOST"):
        pg_s, pg_wall, pg_answered = pgrouting_pairs(links, pairs)
        print(f"  pgRouting pgr_dijkstraCost, one by one in one psql session: server time"
              f" {pg_s * 1e3:,.0f} ms ({pg_wall * 1e3:,.0f} ms wall), {n / pg_s:,.0f} queries/s"
              f" ({pg_answered:,} with a path); roadroute's whole process is"
              f" {pg_s / whole:.2f}x as fast")
    else:
        print("  pgRouting: not run (PGHOST unset)")
    print(f"  ({records:,} records, {len(links):,} links; goal: >= 1,000 queries/s and ahead of"
          f" both)")


if __name__ == "__main__":
    main()
