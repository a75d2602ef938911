#!/usr/bin/python3
"""Cross-checks roadroute on the Gothenburg road table against pgRouting.

For random pairs of records whose names are unique in the table, asks roadroute (headless,
--json) for the requirement 1 and 3 totals and compares them with pgr_dijkstraCost

  * on the same links (one vertex per record, one edge per link, weighted by the link's
    length or time weight): the totals must be equal (for requirement 3 up to the
    whole-number pick: the time shown t and the least time m satisfy floor(t) <= m <= t);
  * on the original way graph (one vertex per junction, one edge per piece and direction):
    the least length differs from the links' by the chain records the path passes (1 m
    each), unless the way graph gains by turning back onto the start piece, which the
    links do not allow.

    gothenburg_check.py DATABASE ROADROUTE [--pairs N] [--seed S]

Connects to PostgreSQL through the usual PG* environment variables; needs the pgrouting
extension available there. Prints one line per pair and a summary; exits 1 on a mismatch
of the first kind.
"""
import argparse
import json
import math
import os
import random
import sqlite3
import subprocess
import sys

import psycopg2


def load(db_path):
    con = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    rows = con.execute(
        'SELECT number, roadname, road, an_road, road_numeral, an_road_numeral, road_speed, '
        'an_road_speed, x, y FROM "1" ORDER BY rowid').fetchall()
    con.close()
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("database")
    parser.add_argument("roadroute")
    parser.add_argument("--pairs", type=int, default=100)
    parser.add_argument("--seed", type=int, default=2016)
    args = parser.parse_args()

    rows = load(args.database)
    records = {r[0]: r for r in rows[1:]}  # the first record is the entry copy: no link names it
    names = {}
    for r in rows:
        names.setdefault(r[1], []).append(r[0])
    unique = sorted(n for n, numbers in names.items() if len(numbers) == 1 and numbers[0] > 0)

    # Chain records: reached from the record before them by a 1 m / 0.001 min an_road link,
    # with the same name and end point.
    chain = set()
    for number, r in records.items():
        prev = records.get(number - 1)
        if prev and prev[3] == number and prev[5] == 1 and abs(prev[7] - 0.001) < 1e-12 \
                and prev[1] == r[1] and (prev[8], prev[9]) == (r[8], r[9]):
            chain.add(number)

    links = []  # (from, to, length, minutes)
    for number, r in records.items():
        if r[2] > 0:
            links.append((number, r[2], r[4], r[6]))
        if r[3] > 0:
            links.append((number, r[3], r[5], r[7]))

    # The way graph: a vertex per end point, an edge per piece record from where it starts (the
    # end point of any record that links to it) to where it ends.
    place_ids = {}

    def place(number):
        r = records[number]
        return place_ids.setdefault((r[8], r[9]), len(place_ids) + 1)

    piece_start = {}
    piece_length = {}
    for a, b, length, _ in links:
        if b not in chain:
            piece_start[b] = place(a)
            piece_length[b] = length
    ways = [(b, piece_start[b], place(b), piece_length[b]) for b in piece_start]

    pg = psycopg2.connect(dbname=os.environ.get("PGDATABASE", "postgres"))
    pg.autocommit = True
    cur = pg.cursor()
    cur.execute("CREATE EXTENSION IF NOT EXISTS pgrouting CASCADE")
    cur.execute("DROP TABLE IF EXISTS links, ways")
    cur.execute("CREATE TEMP TABLE links (id serial, source int, target int, length float8, "
                "minutes float8)")
    cur.executemany("INSERT INTO links (source, target, length, minutes) VALUES (%s, %s, %s, %s)",
                    links)
    cur.execute("CREATE TEMP TABLE ways (id int, source int, target int, cost float8)")
    cur.executemany("INSERT INTO ways VALUES (%s, %s, %s, %s)", ways)

    def cost(sql, source, target):
        cur.execute("SELECT agg_cost FROM pgr_dijkstraCost(%s, %s::bigint, %s::bigint, true)",
                    (sql, source, target))
        row = cur.fetchone()
        return row[0] if row else None

    def path(source, target):
        cur.execute("SELECT node FROM pgr_dijkstra('SELECT id, source, target, length AS cost "
                    "FROM links', %s::bigint, %s::bigint, true)", (source, target))
        return [r[0] for r in cur.fetchall()]

    rng = random.Random(args.seed)
    pairs = []
    tried = set()
    while len(pairs) < args.pairs and len(tried) < len(unique) * (len(unique) - 1):
        s, d = rng.sample(unique, 2)
        if (s, d) in tried:
            continue
        tried.add((s, d))
        if cost("SELECT id, source, target, length AS cost FROM links",
                names[s][0], names[d][0]) is not None:
            pairs.append((s, d))

    def ask(s, d, requirement):
        r = subprocess.run([args.roadroute, args.database, "--start", s, "--destination", d,
                            "--requirement", str(requirement), "--json"],
                           capture_output=True, text=True, timeout=600,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        try:
            return json.loads(r.stdout)
        except json.JSONDecodeError:
            return {"error": f"exit {r.returncode}: {r.stderr.strip()[:200]}"}

    same_links = within_pick = unanswered = mismatched = 0
    way_equal = way_uturn = way_other = 0
    for s, d in pairs:
        a, b = names[s][0], names[d][0]
        length = cost("SELECT id, source, target, length AS cost FROM links", a, b)
        minutes = cost("SELECT id, source, target, minutes AS cost FROM links", a, b)
        chains = sum(1 for n in path(a, b) if n in chain)
        way = cost("SELECT id, source, target, cost FROM ways", place(a),
                   piece_start[b]) if b in piece_start else None
        way_total = None if way is None else way + piece_length[b]
        if way_total is not None and way_total == length - chains:
            way_equal += 1
            way_note = "way graph + chains"
        elif way_total is not None and way_total < length - chains:
            way_uturn += 1
            way_note = f"way graph {way_total:.0f} (turns back)"
        else:
            way_other += 1
            way_note = f"way graph {way_total}"

        r1, r3 = ask(s, d, 1), ask(s, d, 3)
        got_length, got_time = r1.get("distance") or "", r3.get("time") or ""
        if not got_length or not got_time:
            unanswered += 1
            verdict = f"roadroute: {r1.get('error') or r1.get('message')} / " \
                      f"{r3.get('error') or r3.get('message')}"
        else:
            t = float(got_time)
            if int(got_length) == round(length) and abs(t - minutes) < 1e-6:
                same_links += 1
                verdict = "equal"
            elif int(got_length) == round(length) and math.floor(t) <= minutes + 1e-9 <= t + 2e-9:
                within_pick += 1
                verdict = "equal length, time within the whole-number pick"
            else:
                mismatched += 1
                verdict = f"MISMATCH: roadroute {got_length} m {got_time} min"
        print(f"{s} -> {d}: pgRouting {length:.0f} m {minutes:.4f} min, {chains} chain records; "
              f"{way_note}; {verdict}")

    print()
    print(f"pairs: {len(pairs)} (of {len(unique)} unique names)")
    print(f"roadroute equal to pgr_dijkstraCost on the links: {same_links}; "
          f"time within the whole-number pick: {within_pick}; mismatches: {mismatched}; "
          f"not answered: {unanswered}")
    print(f"way graph: equal but for the chain records: {way_equal}; shorter by turning back: "
          f"{way_uturn}; other: {way_other}")
    return 1 if mismatched else 0


if __name__ == "__main__":
    sys.exit(main())
