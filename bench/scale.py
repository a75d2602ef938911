#!/usr/bin/env python3
"""The scale figures: Show beside Boost, the steps of a query, the peers and whole processes.

On generated one-way grids and random networks (bench/networks.h, written to SQLite files by
make_network) from 100 to 1,000,000 roads, prints:

  1. Show for requirements 1 and 3 beside a plain Boost Dijkstra, from the core benchmarks'
     JSON output (CPU time, so that other processes on the machine weigh less), the ratio
     at the largest size and the growth from 10^4 to 10^6 against n log n;
  2. every step of a query on each database (pipeline_steps): reading, loading, the start
     pick with its destination list, the destination pick's trace, Show;
  3. the same queries by NetworkX (dijkstra_path_length) and pgRouting (pgr_dijkstraCost),
     only the query timed, and the totals of all three side by side;
  4. the whole headless query (roadroute --json) on each database;
  5. the headless query on 90,000 roads against the sample query, interleaved.

A total that differs between roadroute, Boost, NetworkX and pgRouting is printed as a
FINDING. pgRouting is used when PGHOST names a server (bench/pg_throwaway.sh starts one).

Usage: scale.py --build DIR --work DIR [--core-json FILE] [--sizes 100,10000,...]
                [--timeout SECONDS] [--runs N] [--sample-query "COMMAND LINE"]
"""

import argparse
import json
import math
import os
import shlex
import sqlite3
import statistics
import subprocess
import sys
import time

SHAPES = ("grid", "random")
RANDOM_SEED = 20261215  # the core benchmarks' seed, so both see the same networks


def fmt_total(value):
    """A total as roadroute writes it (printf %.15G, "0" for zero)."""
    if value is None:
        return None
    if isinstance(value, str):
        return value
    if value == 0:
        return "0"
    return "%.15G" % value


def fmt_ms(ms):
    if ms is None:
        return "-"
    if ms >= 100:
        return "%.0f" % ms
    if ms >= 1:
        return "%.1f" % ms
    return "%.3f" % ms


def ratio(a, b):
    return "%.2f" % (a / b) if a and b else "-"


# ---------------------------------------------------------------------------------------
# 1. Show beside Boost


def parse_core(path):
    """{(shape, roads, req, boost): benchmark entry} from Google Benchmark's JSON."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if not name.startswith("BM_Scale/"):
            continue
        args = dict(part.split(":") for part in name.split("/")[1:])
        key = (SHAPES[int(args["shape"])], int(args["roads"]), int(args["req"]),
               int(args["boost"]))
        out[key] = b
    return out


def core_total(entry):
    """The total Show or Boost found, from the benchmark's label."""
    label = entry.get("label", "")
    if label.startswith("total "):
        return label[len("total "):].split(",")[0]
    return None


def to_ms(entry):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    return entry["cpu_time"] * scale


def report_core(core):
    print("Show (requirements 1 and 3, excluding loading) beside a Boost Dijkstra over the same"
          " links; CPU ms per query")
    print(f"  {'network':<16} {'roads':>9}  {'req':>3} {'Show':>10} {'Boost':>10} {'ratio':>6}"
          f"  totals")
    sizes = sorted({k[1] for k in core})
    growth = {}
    for shape in SHAPES:
        for size in sizes:
            for req in (1, 3):
                show, boost = core.get((shape, size, req, 0)), core.get((shape, size, req, 1))
                if not show or not boost:
                    continue
                roads = int(boost.get("records", size))
                b_ms = to_ms(boost)
                if show.get("error_occurred"):
                    s_ms, note = None, "Show: " + show.get("error_message", "error")
                else:
                    s_ms = to_ms(show)
                    same = show.get("equals_bgl") == 1
                    note = ("equal: " if same else "FINDING: differ: ") + show.get("label", "")
                    growth[(shape, req, roads)] = (s_ms, b_ms)
                print(f"  {shape:<16} {roads:>9,}  {req:>3} {fmt_ms(s_ms):>10} {fmt_ms(b_ms):>10}"
                      f" {ratio(s_ms, b_ms):>6}  {note}")
    print("  goal: Show <= 1.5 x Boost on 1,000,000 roads")
    print()
    print("Growth from about 10^4 to 10^6 roads, as a multiple of n log n's"
          " (goal: Show within 1.3)")
    for shape in SHAPES:
        for req in (1, 3):
            points = sorted((n, t) for (s, r, n), t in growth.items() if s == shape and r == req)
            small = [p for p in points if 5_000 <= p[0] <= 20_000]
            large = [p for p in points if p[0] >= 500_000]
            if not small or not large:
                print(f"  {shape} req {req}: not measured at both ends")
                continue
            (n0, (s0, b0)), (n1, (s1, b1)) = small[0], large[-1]
            ideal = (n1 * math.log(n1)) / (n0 * math.log(n0))
            print(f"  {shape} req {req}: Show x{s1 / s0:.1f} over n log n's x{ideal:.1f}:"
                  f" factor {s1 / s0 / ideal:.2f}; Boost factor {b1 / b0 / ideal:.2f};"
                  f" Show's growth over Boost's {(s1 / s0) / (b1 / b0):.2f}")
    print("  (a factor above 1 for Boost too is the memory hierarchy: at 10^4 roads a network"
          " fits in the caches, at 10^6 it does not)")
    print()


# ---------------------------------------------------------------------------------------
# Networks and their links


def make_network(build, work, shape, size):
    path = os.path.join(work, f"{shape}_{size}.sqlite")
    tool = os.path.join(build, "bench", "make_network")
    argv = ([tool, "square", str(size), path] if shape == "grid"
            else [tool, "random", str(size), str(RANDOM_SEED), path])
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    start, destination = out.rstrip("\n").split("\t")
    return path, start, destination


def read_links(path, start, destination):
    """The links as the loader makes them present, by node index (table position), and the
    indexes of the start and the destination."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    rows = db.execute(
        'SELECT number, roadname, road, temp, road_numeral, an_road, an_road_numeral,'
        ' road_speed, an_road_speed FROM "1" ORDER BY rowid').fetchall()
    db.close()
    slots = len(rows) - 1
    first = {}
    for i, r in enumerate(rows):
        first.setdefault(r[0], i)

    def node_of(value):
        if value < 1 or value not in first:
            return None
        temp = rows[first[value]][3]
        return temp + 1 if 0 <= temp < slots and temp + 1 < len(rows) else None

    links = []  # (from, to, length, time): weights 0 / NaN mean not there for that kind
    for i, r in enumerate(rows):
        for target, length, speed in ((r[2], r[4], r[7]), (r[5], r[6], r[8])):
            to = node_of(target)
            if to is not None:
                links.append((i, to, length, speed))
    names = [r[1] for r in rows]
    return links, names.index(start), names.index(destination), len(rows)


# ---------------------------------------------------------------------------------------
# Peers


def networkx_graph(links):
    """A NetworkX DiGraph of the links, with "length" and "time" weights (None: absent)."""
    import networkx as nx

    g = nx.DiGraph()
    for a, b, length, speed in links:
        # Parallel links: each weight keeps its least, as a shortest path would choose.
        weights = {"length": length if length != 0 else None,
                   "time": speed if speed != 0 and speed == speed else None}
        old = g.get_edge_data(a, b)
        if old is None:
            g.add_edge(a, b, **weights)
        else:
            for k, w in weights.items():
                if w is not None and (old[k] is None or w < old[k]):
                    old[k] = w
    return g


def networkx_totals(links, s, t):
    """{req: (total, query ms)} and the ms taken to build the graph (not part of a query)."""
    import networkx as nx

    began = time.perf_counter()
    g = networkx_graph(links)
    built = (time.perf_counter() - began) * 1e3
    out = {}
    for req, key in ((1, "length"), (3, "time")):
        # An absent weight (None) hides the link, as a weight of 0 does for roadroute.
        weight = (lambda u, v, d, key=key: d[key])
        began = time.perf_counter()
        try:
            total = nx.dijkstra_path_length(g, s, t, weight=weight)
        except nx.NetworkXNoPath:
            total = None
        out[req] = (fmt_total(total), (time.perf_counter() - began) * 1e3)
    return out, built


def psql(*args, stdin=None):
    argv = ["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", *args]
    return subprocess.run(argv, input=stdin, check=True, capture_output=True, text=True).stdout


def pgrouting_totals(table, links, s, t, repeat):
    """Loads the links into `table` (a name made here, never from input), then times
    pgr_dijkstraCost alone: the least of `repeat` runs, as psql's \\timing reports it."""
    psql("-c", f"DROP TABLE IF EXISTS {table}",
         "-c", f"CREATE TABLE {table} (id bigint, source bigint, target bigint,"
               " length float8, time float8)")
    rows = "".join(f"{k}\t{a + 1}\t{b + 1}\t{float(length)!r}\t{float(speed)!r}\n"
                   for k, (a, b, length, speed) in enumerate(links, 1))
    psql("-c", f"COPY {table} FROM STDIN", stdin=rows)
    psql("-c", f"ANALYZE {table}")
    out = {}
    for req, col in ((1, "length"), (3, "time")):
        # A weight of 0 or NaN is not a link for roadroute; pgRouting skips negative costs.
        edges = (f"SELECT id, source, target, CASE WHEN {col} = 0 OR {col} = 'NaN'"
                 f" THEN -1 ELSE {col} END AS cost FROM {table}")
        query = (f"SELECT agg_cost FROM pgr_dijkstraCost($${edges}$$, {int(s) + 1}, {int(t) + 1})")
        best, total = None, None
        for _ in range(repeat):
            lines = psql("-c", "\\timing on", "-c", query).splitlines()
            ms = float([x for x in lines if x.startswith("Time: ")][0].split()[1])
            values = [x for x in lines if x and not x.startswith(("Time: ", "Timing"))]
            total = fmt_total(float(values[0])) if values else None
            best = ms if best is None else min(best, ms)
        out[req] = (total, best)
    psql("-c", f"DROP TABLE {table}")
    return out


# ---------------------------------------------------------------------------------------
# Processes


def run_timed(argv, timeout, env=None):
    """(wall ms, stdout lines, timed out)."""
    began = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                            text=True)
    try:
        out, _ = proc.communicate(timeout=timeout)
        timed_out = False
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        timed_out = True
    return (time.perf_counter() - began) * 1e3, out.splitlines(), timed_out


def pipeline(build, path, start, destination, timeout, repeat):
    tool = os.path.join(build, "bench", "pipeline_steps")
    _, lines, timed_out = run_timed([tool, path, start, destination, str(repeat)], timeout)
    steps = {}
    for line in lines:
        d = json.loads(line)
        steps[d["step"]] = d
    return steps, timed_out


def headless(build, path, start, destination, req, timeout):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    argv = [os.path.join(build, "app", "roadroute"), path, "--start", start, "--destination",
            destination, "--requirement", str(req), "--json"]
    wall, lines, timed_out = run_timed(argv, timeout, env)
    if timed_out:
        return None, wall, "timed out"
    try:
        answer = json.loads("\n".join(lines))
    except json.JSONDecodeError:
        return None, wall, "no answer"
    total = answer["distance"] if req == 1 else answer["time"]
    return total or None, wall, answer.get("error") or answer.get("message") or ""


# ---------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--core-json")
    parser.add_argument("--sizes", default="100,10000,100000,1000000")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--sample-query", help="the sample's headless query, one shell word list")
    args = parser.parse_args()
    sizes = [int(x) for x in args.sizes.split(",")]
    os.makedirs(args.work, exist_ok=True)

    core = parse_core(args.core_json) if args.core_json else {}
    if core:
        report_core(core)

    use_pg = bool(os.environ.get("PGHOST"))
    findings = []
    steps_table, peers_table, whole_table = [], [], []
    for shape in SHAPES:
        for size in sizes:
            path, start, destination = make_network(args.build, args.work, shape, size)
            links, s, t, records = read_links(path, start, destination)
            label = f"{shape} {records:,}"
            print(f"[{label}: {start} -> {destination}, {len(links):,} links]", flush=True)
            repeat = 3 if records <= 100_000 else 1

            steps, stopped = pipeline(args.build, path, start, destination, args.timeout, repeat)
            steps_table.append((label, steps, stopped))

            totals = {}  # req -> {who: total}
            for req in (1, 3):
                totals[req] = {}
                show = steps.get(f"show{req}")
                if show:
                    totals[req]["roadroute"] = show["total"] or show["error"] or show["message"]
                c = core.get((shape, size, req, 0))
                if c and not c.get("error_occurred"):
                    totals[req]["core"] = core_total(c)
                c = core.get((shape, size, req, 1))
                if c:
                    totals[req]["Boost"] = core_total(c)

            nx_res, nx_build = networkx_totals(links, s, t)
            pg_res = pgrouting_totals(f"links_{shape}_{size}", links, s, t, repeat) if use_pg else {}
            for req in (1, 3):
                totals[req]["NetworkX"] = nx_res[req][0]
                if pg_res:
                    totals[req]["pgRouting"] = pg_res[req][0]

            # The whole program, unless the steps alone already ran out of time.
            for req in (1, 3):
                if stopped:
                    whole_table.append((label, req, None, "not run: the steps took over"
                                        f" {args.timeout:.0f} s"))
                    continue
                total, wall, note = headless(args.build, path, start, destination, req,
                                             args.timeout)
                whole_table.append((label, req, wall, note or f"total {total}"))
                if total:
                    totals[req]["headless"] = total

            for req in (1, 3):
                core_entry = core.get((shape, size, req, 0), {})
                show_ms = to_ms(core_entry) if core_entry and not core_entry.get(
                    "error_occurred") else None
                if show_ms is None and f"show{req}" in steps:  # no core figure: the step's
                    show_ms = steps[f"show{req}"]["ms"]
                peers_table.append((label, req, show_ms, nx_res[req][1], nx_build,
                                    pg_res[req][1] if pg_res else None, totals[req]))
                values = {v for v in totals[req].values() if v is not None}
                if len(values) > 1:
                    findings.append(f"{label} req {req}: totals differ: {totals[req]}")

    print()
    print("Steps of one query (pipeline_steps; ms, least of 3 runs up to 100,000 roads)")
    print(f"  {'network':<18} {'read':>8} {'load':>8} {'start pick':>11} {'dests':>8}"
          f" {'trace':>8} {'show 1':>8} {'show 3':>8}")
    for label, steps, stopped in steps_table:
        def ms(step):
            return fmt_ms(steps[step]["ms"]) if step in steps else ("stopped" if stopped else "-")
        dests = steps.get("start_pick", {}).get("destinations")
        print(f"  {label:<18} {ms('read'):>8} {ms('load'):>8} {ms('start_pick'):>11}"
              f" {dests if dests is not None else '-':>8} {ms('trace'):>8} {ms('show1'):>8}"
              f" {ms('show3'):>8}")
        for req in (1, 3):
            step = steps.get(f"show{req}")
            if step and (step["error"] or step["message"]):
                print(f"    show {req}: {step['error'] or step['message']}")
    print(f"  (stopped: the run went past {args.timeout:.0f} s and was ended there)")

    print()
    print("Peers on the same links and queries: query ms only (Show: core benchmark CPU ms;"
          " NetworkX: dijkstra_path_length; pgRouting: pgr_dijkstraCost incl. its edge query)")
    print(f"  {'network':<18} {'req':>3} {'Show':>9} {'NetworkX':>9} {'pgRouting':>10}"
          f"  totals")
    for label, req, show_ms, nx_ms, nx_build, pg_ms, totals in peers_table:
        shown = ", ".join(f"{k} {v}" for k, v in totals.items())
        print(f"  {label:<18} {req:>3} {fmt_ms(show_ms):>9} {fmt_ms(nx_ms):>9}"
              f" {fmt_ms(pg_ms):>10}  {shown}")
    print("  goal: Show faster than NetworkX and pgRouting on 1,000,000 roads")

    print()
    print("Whole headless query (roadroute DB --start A --destination B --requirement R --json)")
    for label, req, wall, note in whole_table:
        print(f"  {label:<18} req {req}  {fmt_ms(wall):>9} ms  {note}")

    if args.sample_query:
        print()
        compare_with_sample(args)

    print()
    if findings:
        for f in findings:
            print("FINDING:", f)
    else:
        print("Every total agrees between roadroute and its peers.")


def compare_with_sample(args):
    """The headless query on a 300 x 300 grid against the sample query, interleaved."""
    path, start, destination = make_network(args.build, args.work, "grid", 90_000)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    big = [os.path.join(args.build, "app", "roadroute"), path, "--start", start,
           "--destination", destination, "--requirement", "1", "--json"]
    sample = shlex.split(args.sample_query)
    walls = {"grid 300x300": [], "sample": []}
    for i in range(args.runs + 1):  # the first round warms the caches and is not counted
        for name, argv in (("grid 300x300", big), ("sample", sample)):
            wall, _, timed_out = run_timed(argv, args.timeout, env)
            if timed_out:
                print(f"Headless query on 90,000 roads: {name} went past {args.timeout:.0f} s")
                return
            if i:
                walls[name].append(wall)
    big_ms, sample_ms = statistics.median(walls["grid 300x300"]), statistics.median(walls["sample"])
    paired = statistics.median(a / b for a, b in zip(walls["grid 300x300"], walls["sample"]))
    print(f"Headless query on 90,000 roads (grid 300x300, requirement 1) against the sample"
          f" query, {args.runs} interleaved runs each, median wall ms")
    print(f"  90,000 roads {big_ms:.0f} ms, sample {sample_ms:.0f} ms: ratio {big_ms / sample_ms:.2f}"
          f" (median of paired ratios {paired:.2f}; goal <= 6)")


if __name__ == "__main__":
    sys.exit(main())
