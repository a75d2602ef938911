#!/usr/bin/env python3
"""roadroute's reads of PostgreSQL end: within --read-timeout (the client's own deadline and
the server's statement_timeout), and within a bound on the rows kept, so that a view without
end gives one clear error line, never a hang nor a process out of memory.

usage: pg_bounds_test.py ROADROUTE ROADROUTE_IMPORT TOWN_DIR
"""
import os
import resource
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pg_server import run_with_server  # noqa: E402

ROADROUTE, IMPORTER, TOWN_DIR = map(os.path.abspath, sys.argv[1:4])
failures = []

# Rows of a road table without end, each about a kilobyte, sent as they are made (a set
# returning function in the select list streams; one in FROM is first stored whole).
ENDLESS = "(SELECT generate_series(1, 1000000000) AS g) AS endless"
ENDLESS_ROWS = ("SELECT g AS number, repeat('路', 300) || g AS roadname, 0 AS road, 0 AS temp, "
                "0 AS road_numeral, 0 AS an_road, 0 AS an_road_numeral, 1.0::float8 AS "
                f"road_speed, 1.0::float8 AS an_road_speed FROM {ENDLESS}")


# A line of 2,000 points (32 kB as well-known binary), made once by the server.
LONG_LINE = "LINESTRING(" + ",".join(f"{i * 1e-6:.6f} 0" for i in range(2000)) + ")"


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def main():
    return run_with_server(tests, failures)


def limit_memory(size):
    """A preexec_fn that limits the child's address space to `size` bytes."""
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (size, size))


def tests(server):
    env = dict(server.env, QT_QPA_PLATFORM="offscreen", XDG_CACHE_HOME="/dev/null/cache")
    r = subprocess.run([IMPORTER, os.path.join(TOWN_DIR, "street.osm"), "-o",
                        server.uri("street")], env=env, capture_output=True, timeout=120)
    check(r.returncode == 0, f"import: {r.stderr.decode()}")
    ends = server.psql("SELECT x || ',' || y FROM street WHERE x IS NOT NULL ORDER BY number")
    ends = ends.split()
    # A road table whose layer of lines never ends.
    server.psql(f"CREATE VIEW endless AS {ENDLESS_ROWS}; "
                "CREATE VIEW sleepy AS SELECT * FROM street WHERE pg_sleep(30) IS NOT NULL; "
                "CREATE TABLE lines AS SELECT * FROM street; CREATE VIEW lines_pieces AS SELECT "
                f"1 AS number, ST_GeomFromText('{LONG_LINE}', 4326) AS geom FROM {ENDLESS}")
    picks = ["--from", ends[1], "--to", ends[-1]]
    timeout = "超過時間上限 2 s"
    # (what, arguments, the error's text, seconds allowed, memory limit)
    cases = [
        ("endless view, --read-timeout", [server.uri("endless"), "--start", "A",
                                          "--read-timeout", "2"], timeout, 20, None),
        ("endless view, --batch", [server.uri("endless"), "--batch", "--read-timeout", "2"],
         timeout, 20, None),
        ("a view that sends nothing", [server.uri("sleepy"), "--start", "A", "--read-timeout",
                                       "2"], timeout, 20, None),
        ("endless layer of lines", [server.uri("lines")] + picks + ["--read-timeout", "2"],
         timeout, 20, None),
        # Faster than the default time limit: the rows kept reach their bound first.
        ("endless view, memory", [server.uri("endless"), "--start", "A"], "超過本程式可保留的",
         20, 2 << 30),
        ("endless layer, memory", [server.uri("lines")] + picks, "超過本程式可保留的", 20, 2 << 30),
    ]
    for what, args, expected, seconds, memory in cases:
        began = time.monotonic()
        try:
            r = subprocess.run([ROADROUTE] + args, input=b'{"start": "A"}\n', env=env,
                               capture_output=True, timeout=seconds * 2,
                               preexec_fn=limit_memory(memory) if memory else None)
        except subprocess.TimeoutExpired:
            check(False, f"{what}: still reading after {seconds * 2} s")
            continue
        took = time.monotonic() - began
        err = r.stderr.decode(errors="replace")
        check(r.returncode == 1 and expected in err and len(err.strip().splitlines()) == 1 and
              r.stdout == b"", f"{what}: status {r.returncode}, stderr {err!r}")
        check(took < seconds, f"{what}: took {took:.1f} s")
        print(f"{what}: {took:.1f} s", flush=True)
    # Nothing of the reads is left running on the server.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and server.psql(
            "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%endless%' AND pid <> "
            "pg_backend_pid()").strip() != "0":
        time.sleep(0.2)
    check(time.monotonic() < deadline, "a read given up is still running on the server")
    # A table within the bounds still reads.
    r = subprocess.run([ROADROUTE, server.uri("street"), "--start", "中山路", "--read-timeout",
                        "2"], env=env, capture_output=True, timeout=120)
    check(r.returncode == 0, f"a table within the bounds: {r.stderr.decode()}")
    if not failures:
        print(f"ok: {len(cases)} reads without end stopped", flush=True)


if __name__ == "__main__":
    sys.exit(main())
