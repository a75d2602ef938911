#!/usr/bin/env python3
"""roadroute and roadroute-import on PostgreSQL under a comma-decimal locale.

The importer reading a pgRouting edge table and writing a road table, the reader taking a
map from a table's x/y columns and REAL names, and every answer, are the same under the
comma locale (built with localedef into a temporary LOCPATH) as under C, byte for byte.
Exits 77 (skipped) when the server's programs are not installed or the locale cannot be
built.

usage: pg_locale_test.py ROADROUTE ROADROUTE_IMPORT TOWN_DIR
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "locale"))
from comma_locale import CommaLocale, c_environment  # noqa: E402
from pg_server import run_with_server  # noqa: E402

ROADROUTE, IMPORTER, TOWN_DIR = map(os.path.abspath, sys.argv[1:4])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def passed(what, failures_before):
    """Says that `what` passed, when no check failed since `failures_before`."""
    if len(failures) == failures_before:
        print("ok:", what, flush=True)


def main():
    work = tempfile.mkdtemp(prefix="roadroute-pg-locale-")
    try:
        comma = CommaLocale(work)
        if comma.why_not:
            print("SKIP:", comma.why_not)
            return 77
        return run_with_server(lambda server: tests(server, comma, work), failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def tests(server, comma, work):
    # Neither program may keep a prepared copy: every run reads the database.
    base = dict(server.env, QT_QPA_PLATFORM="offscreen", XDG_CACHE_HOME="/dev/null/cache")
    plain, german = c_environment(base), comma.environment(base)

    def run(args, env, stdin=b""):
        return subprocess.run(args, input=stdin, env=env, capture_output=True, timeout=120,
                              cwd=work)

    # The importer writes the road table and its layer of lines to PostgreSQL.
    before = len(failures)
    osm = os.path.join(TOWN_DIR, "street.osm")
    imported = True
    for table, env in (("c_street", plain), ("de_street", german)):
        r = run([IMPORTER, osm, "-o", server.uri(table)], env)
        check(r.returncode == 0, f"import to PostgreSQL as {table}: {r.stderr.decode()}")
        imported = imported and r.returncode == 0
    for what, sql in () if not imported else (("road table", 'SELECT * FROM "{}" ORDER BY number'),
                      ("layer", 'SELECT number, roadname, ST_AsEWKB(geom) FROM "{}_pieces" '
                       "ORDER BY number")):
        c, de = server.psql(sql.format("c_street")), server.psql(sql.format("de_street"))
        check(c and c == de, f"the importer's {what} in PostgreSQL differs under {comma.NAME}")
    passed("the importer writes PostgreSQL alike", before)

    # The importer reads a pgRouting edge table (osm2pgrouting's).
    before = len(failures)
    r = subprocess.run(["osm2pgrouting", "-f", os.path.join(TOWN_DIR, "fourway.osm"), "-c",
                        "/usr/share/osm2pgrouting/mapconfig_for_cars.xml", "-d", "roads", "-U",
                        "postgres", "-h", server.dir, "-p", str(server.port), "--clean"],
                       capture_output=True, cwd=work, env=server.env)
    check(r.returncode == 0, f"osm2pgrouting: {r.stderr.decode()[-500:]}")
    files = [os.path.join(work, f"ways-{name}.sqlite") for name in ("c", "de")]
    for env, out in zip((plain, german), files):
        r = run([IMPORTER, server.uri("ways"), "-o", out], env)
        check(r.returncode == 0, f"import from pgRouting: {r.stderr.decode()}")
    for table in ('"1"', "roadroute_pieces") if all(map(os.path.exists, files)) else ():
        query = f"SELECT * FROM {table} ORDER BY number"
        with sqlite3.connect(files[0]) as c, sqlite3.connect(files[1]) as de:
            a, b = c.execute(query).fetchall(), de.execute(query).fetchall()
        check(a and a == b, f"the import of pgRouting's {table} differs under {comma.NAME}")
    with sqlite3.connect(files[1]) as db:
        spread = db.execute('SELECT max(x) - min(x) FROM "1"').fetchone()[0]
    check(spread and spread > 1e-4, f"the pgRouting import's points collapse: {spread}")
    passed("the importer reads pgRouting alike", before)

    # The map from the x/y columns alone (no layer of lines), and names stored as numbers.
    server.psql('CREATE TABLE xy AS SELECT * FROM c_street; INSERT INTO roadroute_units SELECT '
                "length_unit, time_unit, 'xy' FROM roadroute_units WHERE road_table = 'c_street'; "
                "CREATE TABLE real_names AS SELECT number, (number + 0.5)::float8 AS roadname, "
                "road, temp, road_numeral, an_road, an_road_numeral, road_speed, an_road_speed "
                "FROM c_street")
    ends = [tuple(map(float, line.split("|"))) for line in
            server.psql("SELECT x, y FROM xy WHERE x IS NOT NULL ORDER BY number").split()]
    (x1, y1), (x2, y2) = ends[1], ends[-1]
    picks = ["--from", f"{x1 + 1e-5},{y1 - 1e-5}", "--to", f"{x2 - 1e-5},{y2 + 1e-5}"]
    batch = "".join(json.dumps(line) + "\n" for line in (
        {"from": [x1, y1], "to": [x2, y2], "steps": True, "requirement": 3},
        {"start": "1.5", "destination": "4.5"}, {"start": "1.5", "destination": "nowhere"}))
    # (what, table, arguments, text the C locale's answer holds)
    cases = [
        ("map from x/y, plain text", "xy", picks + ["--steps", "--requirement", "3"], "step: "),
        ("map from x/y, JSON", "xy", picks + ["--steps", "--json"], '"from_metres"'),
        ("map from x/y, GeoJSON", "xy", picks + ["--geojson", "route.geojson"], "from: record"),
        ("map from x/y, batch", "xy", ["--batch"], '"steps"'),
        ("REAL names, plain text", "real_names",
         ["--start", "1.5", "--destination", "4.5", "--requirement", "3"], "route: 從1.5"),
        ("REAL names, batch", "real_names", ["--batch"], '"route":"從1.5'),
    ]
    geojson = os.path.join(work, "route.geojson")
    before = len(failures)
    for what, table, args, expected in cases:
        got = []
        for env in (plain, german):
            if os.path.exists(geojson):
                os.remove(geojson)
            r = run([ROADROUTE, server.uri(table)] + args, env, batch.encode())
            got.append((r.returncode, r.stdout, r.stderr,
                        open(geojson, "rb").read() if os.path.exists(geojson) else None))
        c, de = got
        # A batch with a line it cannot answer ends with status 2.
        check(c[0] == (2 if "--batch" in args else 0) and expected.encode() in c[1] and
              (c[3] is not None) == ("--geojson" in args), f"{what}: under C: {c[:3]!r}")
        check(c == de, f"{what}: differs under {comma.NAME}: {de[:3]!r}, not {c[:3]!r}")
    passed(f"{len(cases)} answers from PostgreSQL alike", before)


if __name__ == "__main__":
    sys.exit(main())
