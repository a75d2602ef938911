#!/usr/bin/env python3
"""roadroute and roadroute-import against a throwaway PostgreSQL server started here.

The server is made with initdb in a temporary folder, listens only on a Unix socket in that
folder, and is stopped and deleted at the end. Exits 77 (skipped) only when the server's
programs are not installed.

usage: pg_test.py ROADROUTE ROADROUTE_IMPORT SAMPLE_SQL SAMPLE_DB TOWN_DIR
"""
import json
import re
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pg_server import PASSWORD, run_with_server  # noqa: E402

ROADROUTE, IMPORTER, SAMPLE_SQL, SAMPLE_DB, TOWN_DIR = sys.argv[1:6]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def run(args, server, stdin=b""):
    return subprocess.run(args, input=stdin, env=dict(server.env, QT_QPA_PLATFORM="offscreen"),
                          capture_output=True, timeout=120)


def names_of(sqlite_file, table="1"):
    with sqlite3.connect(sqlite_file) as db:
        return [r[0] for r in db.execute(f'SELECT roadname FROM "{table}"')]


def batch_lines(names):
    names = list(dict.fromkeys(names))
    lines = []
    for s in names:
        for d in names + ["沒有這條路"]:
            for r in (1, 2, 3):
                lines.append(json.dumps({"start": s, "destination": d, "requirement": r},
                                        ensure_ascii=False))
    return ("\n".join(lines) + "\n").encode()


def same_answers(what, sqlite_file, pg_uri, server):
    stdin = batch_lines(names_of(sqlite_file))
    a = run([ROADROUTE, sqlite_file, "--batch"], server, stdin)
    b = run([ROADROUTE, pg_uri, "--batch"], server, stdin)
    check(a.returncode == 0 and b.returncode == 0,
          f"{what}: batch status {a.returncode}/{b.returncode}: {b.stderr.decode()}")
    check(a.stdout == b.stdout and a.stdout.count(b"\n") == stdin.count(b"\n"),
          f"{what}: PostgreSQL answers differ from SQLite's")
    one = ["--start", names_of(sqlite_file)[0], "--destination", names_of(sqlite_file)[-1]]
    a, b = run([ROADROUTE, sqlite_file] + one, server), run([ROADROUTE, pg_uri] + one, server)
    check(a.stdout == b.stdout and b.returncode == 0, f"{what}: single query differs")
    count = stdin.count(b"\n")
    print(f"ok: {what}: {count} queries answered alike", flush=True)


def main():
    return run_with_server(tests, failures)


def tests(server):
    work = tempfile.mkdtemp(prefix="roadroute-pg-work-")
    try:
        # The sample, its REAL columns as SQLite holds them: 8-byte floating point.
        sql = open(SAMPLE_SQL, encoding="utf-8").read().replace(" REAL ", " DOUBLE PRECISION ")
        server.psql(sql)
        same_answers("sample", SAMPLE_DB, server.uri("1"), server)

        # The importer's test towns, written to both.
        for town in ("fourway", "roundabout", "street"):
            osm = os.path.join(TOWN_DIR, town + ".osm")
            lite = os.path.join(work, town + ".sqlite")
            r1 = run([IMPORTER, osm, "-o", lite], server)
            r2 = run([IMPORTER, osm, "-o", server.uri(town)], server)
            check(r1.returncode == 0 and r2.returncode == 0,
                  f"import {town}: {r1.stderr.decode()} {r2.stderr.decode()}")
            same_answers(f"town {town}", lite, server.uri(town), server)

        map_picks(server, work)

        # --table names an SQLite file's table too.
        lite = os.path.join(work, "fourway.sqlite")
        with sqlite3.connect(lite) as db:
            db.execute('ALTER TABLE "1" RENAME TO "城 1"')
        a = run([ROADROUTE, lite, "--table", "城 1", "--batch"], server,
                batch_lines(names_of(lite, "城 1")))
        b = run([ROADROUTE, server.uri("fourway"), "--batch"], server,
                batch_lines(names_of(lite, "城 1")))
        check(a.returncode == 0 and a.stdout == b.stdout, "--table names an SQLite table")
        r = run([ROADROUTE, lite, "--start", "x"], server)
        check(r.returncode == 1 and "沒有道路資料表「1」" in r.stderr.decode(), "default table 1")

        replacing(server, work)
        pgrouting(server, work)
        errors(server)
        hostile(server, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def picks_answer(database, points, server):
    """The answer to picks at `points`, and in .geojson the route's GeoJSON (the pieces'
    lines it follows)."""
    (x1, y1), (x2, y2) = points
    with tempfile.NamedTemporaryFile(suffix=".geojson") as geojson:
        r = run([ROADROUTE, database, "--from", f"{x1},{y1}", "--to", f"{x2},{y2}", "--json",
                 "--steps", "--geojson", geojson.name], server)
        r.geojson = open(geojson.name, "rb").read()
    return r


def map_picks(server, work):
    """Picks on the map: the pieces' lines written to PostgreSQL and read back give the
    answers of the GeoPackage file of the same import, and so do the x/y columns alone."""
    for town in ("fourway", "roundabout", "street"):
        lite = os.path.join(work, town + ".sqlite")
        with sqlite3.connect(lite) as db:
            lines = db.execute("SELECT count(*) FROM roadroute_pieces").fetchone()[0]
            ends = db.execute('SELECT x, y FROM "1" WHERE x IS NOT NULL ORDER BY number').fetchall()
        stored = server.psql(f'SELECT count(*), bool_and(ST_SRID(geom) = 4326 AND '
                             f'GeometryType(geom) = \'LINESTRING\') FROM "{town}_pieces"')
        check(stored == f"{lines}|t\n", f"{town}: {lines} lines in the file, {stored!r} in PostgreSQL")
        # Near the ends of far-apart records, a little off the road.
        pairs = [(ends[1], ends[-1]), (ends[-1], ends[len(ends) // 2]), (ends[2], ends[3])]
        asked = routed = 0
        for a, b in pairs:
            points = ((a[0] + 1e-5, a[1] - 1e-5), (b[0] - 1e-5, b[1] + 1e-5))
            x, y = picks_answer(lite, points, server), picks_answer(server.uri(town), points, server)
            answer = json.loads(y.stdout or b"{}")
            check(x.returncode == 0 and y.returncode == 0 and x.stdout == y.stdout and
                  x.geojson == y.geojson and
                  (b"LineString" in y.geojson or not answer.get("route")) and
                  "from_record" in answer and "total_length" in answer,
                  f"{town}: --from/--to differ: {x.stdout!r} / {y.stdout!r} {y.stderr.decode()}")
            asked += 1
            routed += bool(answer.get("route"))
        check(routed > 0, f"{town}: no pick on the map found a route")
        print(f"ok: town {town}: {asked} picks on the map answered alike, {routed} routed",
              flush=True)

    # Without the layer of lines, both draw the pieces from the end points x/y.
    lite = os.path.join(work, "street.sqlite")
    bare = os.path.join(work, "street-xy.sqlite")
    shutil.copy(lite, bare)
    with sqlite3.connect(bare) as db:
        db.execute("DELETE FROM gpkg_geometry_columns WHERE table_name = 'roadroute_pieces'")
    server.psql('CREATE TABLE "street xy" AS SELECT * FROM "street"; INSERT INTO roadroute_units '
                "SELECT length_unit, time_unit, 'street xy' FROM roadroute_units WHERE "
                "road_table = 'street'; GRANT SELECT ON ALL TABLES IN SCHEMA public TO pw")
    with sqlite3.connect(lite) as db:
        ends = db.execute('SELECT x, y FROM "1" WHERE x IS NOT NULL ORDER BY number').fetchall()
    points = ((ends[1][0], ends[1][1]), (ends[-1][0], ends[-1][1]))
    x = picks_answer(bare, points, server)
    y = picks_answer(server.uri("street%20xy"), points, server)
    check(x.returncode == 0 and x.stdout == y.stdout and x.geojson == y.geojson,
          f"end points: --from/--to differ: {x.stdout!r} / {y.stdout!r} {y.stderr.decode()}")
    # The password of a URI is used to read the lines, and never shown.
    y = picks_answer(server.uri("street%20xy", user=f"pw:{PASSWORD}@"), points, server)
    check(y.returncode == 0 and x.geojson == y.geojson and PASSWORD not in y.stderr.decode(),
          f"the lines read with a password: {y.stderr.decode()}")
    print("ok: picks on the map from the end points", flush=True)

    # A layer in another system is refused, not read as degrees.
    server.psql('CREATE TABLE "street m" AS SELECT * FROM "street"; '
                'CREATE TABLE "street m_pieces" AS SELECT number, roadname, '
                'ST_Transform(geom, 3857) AS geom FROM "street_pieces"; '
                "GRANT SELECT ON ALL TABLES IN SCHEMA public TO pw")
    y = picks_answer(server.uri("street%20m"), points, server)
    check(y.returncode != 0 and b"SRID 3857" in y.stdout + y.stderr and
          not json.loads(y.stdout or b"{}").get("route"),
          f"a layer in metres: {y.returncode} {y.stdout.decode()} {y.stderr.decode()}")
    print("ok: a layer in another system is refused", flush=True)


def replacing(server, work):
    osm = os.path.join(TOWN_DIR, "fourway.osm")
    other = os.path.join(TOWN_DIR, "roundabout.osm")
    before = server.psql('SELECT count(*) FROM "fourway"')
    r = run([IMPORTER, other, "-o", server.uri("fourway")], server)
    check(r.returncode == 1 and b"--force" in r.stderr, "an existing table is kept without --force")
    check(server.psql('SELECT count(*) FROM "fourway"') == before, "the old table is untouched")
    r = run([IMPORTER, other, "-o", server.uri("fourway"), "--force"], server)
    check(r.returncode == 0, "--force replaces the table")
    check(server.psql("SELECT count(*) FROM pg_class WHERE relname LIKE 'roadroute_new_%'") == "0\n",
          "no temporary table is left")
    # A table name that would be SQL if pasted is only a name.
    evil = 'x"; DROP TABLE "fourway"; --'
    r = run([IMPORTER, osm, "-o", server.uri(evil.replace('"', "%22").replace(" ", "%20")
                                              .replace(";", "%3B"))], server)
    check(r.returncode == 0 and server.psql('SELECT count(*) > 0 FROM "fourway"') == "t\n",
          "a quoted table name stays a name")


def pgrouting(server, work):
    osm = os.path.join(TOWN_DIR, "fourway.osm")
    for town in ("fourway", "roundabout"):
        osm = os.path.join(TOWN_DIR, town + ".osm")
        r = subprocess.run(["osm2pgrouting", "-f", osm, "-c",
                            "/usr/share/osm2pgrouting/mapconfig_for_cars.xml", "-d", "roads",
                            "-U", "postgres", "-h", server.dir, "-p", str(server.port), "--clean"],
                           capture_output=True, cwd=work, env=server.env)
        check(r.returncode == 0, f"osm2pgrouting {town}: {r.stderr.decode()[-500:]}")
        table = f"from_ways_{town}"
        r = run([IMPORTER, server.uri("ways"), "-o", server.uri(table)], server)
        check(r.returncode == 0, f"import from ways: {r.stderr.decode()}")
        lite = os.path.join(work, table + ".sqlite")
        r2 = run([IMPORTER, server.uri("ways"), "-o", lite], server)
        check(r2.returncode == 0, f"import from ways into a file: {r2.stderr.decode()}")
        same_answers(f"ways of {town}", lite, server.uri(table), server)
        # Each link into a chain record adds 1 m (the importer's summary counts them).
        chains = int(re.search(rb"(\d+) chain records", r.stderr).group(1))
        edges = server.psql("SELECT gid, source, target, cost >= 0, reverse_cost >= 0, name, "
                            "round(length_m::numeric) FROM ways").split("\n")
        records = []  # (name, from vertex, to vertex, metres) per direction driven
        for e in filter(None, edges):
            gid, s, t, fw, bw, name, m = e.split("|")
            if fw == "t":
                records.append((name, s, t, int(m)))
            if bw == "t":
                records.append((name, t, s, int(m)))
        costs = {}
        for line in filter(None, server.psql(
                "SELECT start_vid, end_vid, agg_cost FROM pgr_dijkstraCost('SELECT gid AS id, "
                "source, target, CASE WHEN cost >= 0 THEN round(length_m::numeric) ELSE -1 END "
                "AS cost, CASE WHEN reverse_cost >= 0 THEN round(length_m::numeric) ELSE -1 END "
                "AS reverse_cost FROM ways', (SELECT array_agg(id) FROM ways_vertices_pgr), "
                "(SELECT array_agg(id) FROM ways_vertices_pgr))").split("\n")):
            a, b, c = line.split("|")
            costs[(a, b)] = float(c)
        names = sorted({r[0] for r in records})
        asked = 0
        for s in names:
            for d in names:
                if s == d:
                    continue
                r = run([ROADROUTE, server.uri(table), "--start", s, "--destination", d, "--json"],
                        server)
                answer = json.loads(r.stdout or b"{}")
                if not answer.get("distance"):
                    continue
                total = int(answer["distance"])
                # From the end of the start road, in the direction the start list picked,
                # the best over the destination's directions: reaching its start and driving
                # it whole. The total is pgRouting's for one of the start road's directions.
                bests = [min(costs.get((a[2], b[1]), 0 if a[2] == b[1] else float("inf")) + b[3]
                             for b in records if b[0] == d) for a in records if a[0] == s]
                check(any(best <= total <= best + chains for best in bests),
                      f"{town}: {s} -> {d}: roadroute {total}, pgr_dijkstraCost {bests}")
                asked += 1
        check(asked > 0, f"{town}: no query to compare")
        print(f"ok: osm2pgrouting {town}: {asked} totals against pgr_dijkstraCost", flush=True)


def errors(server):
    server.psql('CREATE TABLE "empty" (LIKE "1"); CREATE TABLE nocolumn AS SELECT number, '
                'roadname FROM "1"; GRANT SELECT ON ALL TABLES IN SCHEMA public TO pw;')
    dead = server.uri("1").replace("%2Froadroute-pg-", "%2Fnowhere-")
    cases = [
        ("server down", dead, "無法連線"),
        ("wrong password", server.uri("1", user="pw:wrong-" + PASSWORD + "@"), "password"),
        ("missing database", server.uri("1", db="nodb"), "nodb"),
        ("missing table", server.uri("nosuch"), "沒有道路資料表「nosuch」"),
        ("missing column", server.uri("nocolumn"), "缺少欄位「road」"),
        ("no rows", server.uri("empty"), "沒有任何記錄"),
    ]
    ok = run([ROADROUTE, server.uri("1", user=f"pw:{PASSWORD}@"), "--start", "中山路"], server)
    check(ok.returncode == 0, f"the password role reads: {ok.stderr.decode()}")
    # Every connection parameter reaches libpq as given: options holding a `;` still set the
    # search path in which the table is found.
    server.psql('CREATE SCHEMA elsewhere; CREATE TABLE elsewhere.semi AS SELECT * FROM "1"')
    semi = server.uri("semi") + "&options=-c%20application_name%3Da%3Bb%20-c%20search_path%3Delsewhere"
    r = run([ROADROUTE, semi, "--start", "中山路"], server)
    check(r.returncode == 0, f"a ';' in a connection parameter is kept: {r.stderr.decode()}")
    for what, uri, expected in cases:
        for mode in (["--start", "中山路"], ["--batch"]):
            r = run([ROADROUTE, uri] + mode, server, '{"start": "中山路"}\n'.encode())
            err = r.stderr.decode()
            check(r.returncode == 1 and expected in err and r.stdout == b"",
                  f"{what} {mode[0]}: status {r.returncode}, stderr {err!r}")
            check(PASSWORD not in err and "wrong-" not in err, f"{what}: the password is printed")
    # A connection lost part way: the server ends the reading session while it reads.
    server.psql('CREATE VIEW slow AS SELECT * FROM "1" WHERE number < 3 OR '
                'pg_sleep(CASE WHEN number = 3 THEN 30 ELSE 0 END) IS NOT NULL; '
                "GRANT SELECT ON slow TO pw")
    reader = subprocess.Popen([ROADROUTE, server.uri("slow"), "--start", "中山路"],
                              env=server.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for _ in range(200):
        time.sleep(0.05)
        if server.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query "
                       "LIKE 'COPY%slow%' AND pid <> pg_backend_pid()").strip():
            break
    out, err = reader.communicate(timeout=60)
    check(reader.returncode == 1 and "連線中斷" in err.decode() and out == b"",
          f"connection lost: status {reader.returncode}, stderr {err.decode()!r}")
    # The importer: no server, and a missing database.
    town = os.path.join(TOWN_DIR, "fourway.osm")
    for what, uri in (("server down", dead), ("missing database",
                                               server.uri("t", db="nodb"))):
        r = run([IMPORTER, town, "-o", uri], server)
        check(r.returncode == 1 and b"cannot connect" in r.stderr, f"import, {what}: {r.stderr}")
    print("ok: errors", flush=True)


class SilentServer:
    """A TCP server on 127.0.0.1 that accepts connections and never answers."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.held = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                self.held.append(self.socket.accept()[0])
            except OSError:
                return


def hostile(server, work):
    """Hostile input on the PostgreSQL paths: each case's status, its one line of error, and
    what is left in the database and on disk."""
    town = os.path.join(TOWN_DIR, "fourway.osm")
    host = server.dir.replace("/", "%2F")
    base = f"{host}:{server.port}/roads"
    silent = SilentServer()
    long_name = "l" * 63  # its layer, l..l_pieces, would be cut back to the road table's name
    server.psql(f'CREATE TABLE "{long_name}" (keep int); INSERT INTO "{long_name}" VALUES (7)')
    # pgRouting edge tables, each with one good edge and one bad one.
    good = "(1, 1, 2, 1, 1, 'good', 100, 121.5, 25.0, 121.501, 25.0)"
    for table, bad in (("nan_x", "'NaN'::float8, 25.0"), ("inf_y", "121.5, 'Infinity'::float8"),
                       ("lat_1000", "121.5, 1000")):
        server.psql(f"CREATE TABLE {table} (gid int, source int, target int, cost float8, "
                    "reverse_cost float8, name text, length_m float8, x1 float8, y1 float8, "
                    f"x2 float8, y2 float8); INSERT INTO {table} VALUES {good}, "
                    f"(2, 2, 3, 1, 1, 'bad', 100, 121.501, 25.0, {bad})")
    server.psql("CREATE TABLE huge_length AS SELECT * FROM nan_x WHERE gid = 1; INSERT INTO "
                "huge_length VALUES (2, 2, 3, 1, 1, 'bad', 1e300, 121.501, 25.0, 121.502, 25.0)")
    out = os.path.join(work, "hostile.sqlite")
    keyvalue = f"host={server.dir} port={server.port} dbname=roads password={PASSWORD}"
    unchanged = f'SELECT count(*) FROM "{long_name}"'
    # The programs alone, without their PostgreSQL modules beside them.
    alone = os.path.join(work, "alone")
    os.mkdir(alone)
    for program in (ROADROUTE, IMPORTER):
        shutil.copy(program, alone)
    lone_reader = os.path.join(alone, os.path.basename(ROADROUTE))
    lone_importer = os.path.join(alone, os.path.basename(IMPORTER))
    # (what, program and arguments, expected stderr text, seconds allowed; the output file
    # must be absent afterwards in every case)
    cases = [
        ("userinfo password, missing table",
         [ROADROUTE, f"postgresql://pw:{PASSWORD}@{base}?table=nosuch", "--start", "A"],
         "沒有道路資料表「nosuch」", 60),
        ("password= item, missing table",
         [ROADROUTE, f"postgresql://pw@{base}?table=nosuch&password={PASSWORD}", "--batch"],
         "沒有道路資料表「nosuch」", 60),
        ("unencoded ? in a wrong password",
         [ROADROUTE, f"postgresql://pw:{PASSWORD}?x@{base}?table=1", "--start", "A"],
         "password", 60),
        ("unencoded / in a password",
         [ROADROUTE, f"postgresql://pw:{PASSWORD}/x@{base}?table=1", "--start", "A"], "", 60),
        ("key=value string as the database", [ROADROUTE, keyvalue, "--start", "A"],
         "postgresql://", 60),
        ("importer, password in a refused output",
         [IMPORTER, town, "-o", f"postgresql://pw:{PASSWORD}@{base}?table=denied"], "denied", 60),
        ("importer, password= item in a missing input",
         [IMPORTER, f"postgresql://pw@{base}?table=nosuch&password={PASSWORD}", "-o", out],
         "nosuch", 60),
        ("importer, key=value string as -o", [IMPORTER, town, "-o", keyvalue], "postgresql://", 60),
        ("importer, 63-byte table name",
         [IMPORTER, town, "-o", f"postgresql://{base}?table={long_name}", "--force"], "63", 60),
        ("reader, 64-byte table name",
         [ROADROUTE, f"postgresql://{base}?table={long_name}x", "--start", "A"], "63", 60),
        ("pgRouting NaN longitude", [IMPORTER, server.uri("nan_x"), "-o", out], "edge 2", 60),
        ("pgRouting Infinity latitude", [IMPORTER, server.uri("inf_y"), "-o", out], "edge 2", 60),
        ("pgRouting latitude 1000", [IMPORTER, server.uri("lat_1000"), "-o", out], "1000", 60),
        ("pgRouting length 1e300", [IMPORTER, server.uri("huge_length"), "-o", out],
         "length_m", 60),
        ("silent server, URI's timeout",
         [ROADROUTE, f"postgresql://127.0.0.1:{silent.port}/roads?connect_timeout=2", "--start",
          "A"], "timeout", 20),
        ("silent server, default timeout",
         [ROADROUTE, f"postgresql://127.0.0.1:{silent.port}/roads", "--batch"], "timeout", 40),
        ("importer, silent server as output",
         [IMPORTER, town, "-o", f"postgresql://127.0.0.1:{silent.port}/roads?table=t&"
          "connect_timeout=2"], "timeout", 20),
        ("importer, silent server as input",
         [IMPORTER, f"postgresql://127.0.0.1:{silent.port}/roads?connect_timeout=2", "-o", out],
         "timeout", 20),
        ("no module beside the program",
         [lone_reader, f"postgresql://pw:{PASSWORD}@{base}?table=1", "--start", "A"], "libpq5",
         60),
        ("no module beside the importer",
         [lone_importer, town, "-o", f"postgresql://pw:{PASSWORD}@{base}?table=t"], "libpq5", 60),
    ]
    for what, args, expected, seconds in cases:
        began = time.monotonic()
        r = subprocess.run(args, input=b'{"start": "A"}\n', capture_output=True, cwd=work,
                           env=dict(server.env, QT_QPA_PLATFORM="offscreen"), timeout=120)
        took = time.monotonic() - began
        err = r.stderr.decode(errors="replace")
        printed = r.stdout.decode(errors="replace") + err
        check(r.returncode == 1 and expected in err and len(err.strip().splitlines()) == 1 and
              r.stdout == b"", f"{what}: status {r.returncode}, stderr {err!r}")
        check(PASSWORD not in printed, f"{what}: the password is printed")
        check(took < seconds, f"{what}: took {took:.1f} s")
        check(not os.path.exists(out), f"{what}: {out} was written")
        check(not any(PASSWORD in name for name in os.listdir(work)),
              f"{what}: a file named with the password")
    check(server.psql(unchanged) == "1\n" and server.psql(
        f"SELECT count(*) FROM pg_class WHERE relname LIKE '{long_name}%' OR relname = "
        "'denied'") == "1\n", "a refused import wrote or dropped a table")
    # A URI whose password the server does not ask for: the success line shows it not.
    r = run([IMPORTER, town, "-o", f"postgresql://postgres:{PASSWORD}@{base}?table=shown"],
            server)
    check(r.returncode == 0 and b"wrote postgresql://postgres@" in r.stderr and
          PASSWORD.encode() not in r.stderr, f"the success line: {r.stderr.decode()}")
    silent.socket.close()
    print(f"ok: {len(cases)} hostile cases", flush=True)


if __name__ == "__main__":
    sys.exit(main())
