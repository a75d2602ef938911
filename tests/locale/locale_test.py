#!/usr/bin/env python3
"""roadroute's answers and roadroute-import's output under a comma-decimal locale.

Every number an answer without a window writes, and every number the importer writes, is
spelt as in the C locale whatever the user's, on every path: the database read (--no-cache),
the run that writes the prepared copy and the run answered from it. Each output mode is
compared byte for byte with the C locale's --no-cache answer. Exits 77 (skipped) when the
comma locale cannot be built (no localedef, or no locale sources).

usage: locale_test.py ROADROUTE ROADROUTE_IMPORT SAMPLE_DB TOWN_DIR
"""
import glob
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comma_locale import CommaLocale, c_environment  # noqa: E402

ROADROUTE, IMPORTER, SAMPLE_DB, TOWN_DIR = map(os.path.abspath, sys.argv[1:5])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def run(args, env, stdin=b"", cwd=None):
    """Runs `args`, and says whether it loaded the database reader's module (which a run
    answered from a prepared copy never loads), from the dynamic loader's own trace of the
    libraries it loads."""
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace")
        env = dict(env, QT_QPA_PLATFORM="offscreen", LD_DEBUG="libs", LD_DEBUG_OUTPUT=trace)
        with subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, cwd=cwd) as process:
            out, err = process.communicate(stdin, timeout=120)
        r = subprocess.CompletedProcess(args, process.returncode, out, err)
        # The program's own trace, not that of a process it started.
        with open(f"{trace}.{process.pid}", errors="replace") as f:
            r.read_database = "roadroute_source" in f.read()
    return r


def first_difference(got, reference):
    """The status, or the first line of the output, the error output or a file written that
    differs, as text."""
    if got[0] != reference[0]:
        return f"status {got[0]}, not {reference[0]}"
    for name, a, b in [("output", got[1], reference[1]), ("error output", got[2], reference[2])] + \
            [(f, got[3][f], reference[3][f]) for f in reference[3]]:
        if a != b:
            a, b = (x.decode(errors="replace").splitlines() if x is not None else [] for x in (a, b))
            line = next((i for i in range(max(len(a), len(b))) if a[i:i + 1] != b[i:i + 1]))
            return f"{name} line {line + 1}: {a[line:line + 1]} not {b[line:line + 1]}"
    return "?"


def real_names_db(path):
    """The sample network with two names stored as REAL numbers (a column without text
    affinity keeps 1.5 a number)."""
    with sqlite3.connect(path) as db:
        db.execute(f"ATTACH '{SAMPLE_DB}' AS sample")
        db.execute('CREATE TABLE "1" (number INTEGER, roadname REAL, road INTEGER, temp INTEGER, '
                   "road_numeral INTEGER, an_road INTEGER, an_road_numeral INTEGER, "
                   "road_speed REAL, an_road_speed REAL)")
        db.execute('INSERT INTO "1" SELECT number, CASE roadname WHEN \'中山路\' THEN 1.5 '
                   "WHEN '民生路' THEN 2.25 ELSE roadname END, road, temp, road_numeral, "
                   'an_road, an_road_numeral, road_speed, an_road_speed FROM sample."1"')
        kinds = db.execute('SELECT DISTINCT typeof(roadname) FROM "1" ORDER BY 1').fetchall()
    assert kinds == [("real",), ("text",)], kinds


def modes(street, points):
    """Each output mode as (what, database, arguments, standard input, files it writes)."""
    (x1, y1), (x2, y2) = points
    picks = ["--from", f"{x1},{y1}", "--to", f"{x2},{y2}"]
    lines = [{"start": "中山路", "destination": "無名道路", "requirement": r, "steps": True}
             for r in (1, 2, 3)]
    lines += [{"from": [x1, y1], "to": [x2, y2], "steps": True, "either_way": True},
              {"from": [x1, y1], "to": [x2, y2], "requirement": 3, "max_snap": 5.5},
              {"start": "中山路", "destination": "沒有這條路"}, {"start": 1.5}]
    batch = "".join(json.dumps(line, ensure_ascii=False) + "\n" for line in lines).encode()
    names = [{"start": "1.5", "destination": d, "requirement": r}
             for d in ("2.25", "信義路") for r in (1, 3)]
    real_batch = "".join(json.dumps(line, ensure_ascii=False) + "\n" for line in names).encode()
    out = []
    for r in ("1", "3"):
        query = ["--start", "中山路", "--destination", "無名道路", "--requirement", r, "--steps"]
        out.append((f"plain text, requirement {r}", street, query, b"", []))
        out.append((f"JSON, requirement {r}", street, query + ["--json"], b"", []))
        out.append((f"plain text from and to, requirement {r}", street,
                    picks + ["--requirement", r, "--steps", "--geojson", "route.geojson"], b"",
                    ["route.geojson"]))
        out.append((f"JSON from and to, requirement {r}", street,
                    picks + ["--requirement", r, "--steps", "--json"], b"", []))
    out.append(("a point too far", street,
                ["--from", f"{x1 + 0.5},{y1}", "--to", f"{x2},{y2}", "--max-snap", "2.5"], b"", []))
    out.append(("the map as SVG", street, picks + ["--map-image", "map.svg"], b"", ["map.svg"]))
    out.append(("batch", street, ["--batch"], batch, []))
    matrix = json.dumps({"origins": ["中山路", [x1, y1]], "destinations": ["無名道路", [x2, y2]],
                         "requirement": 3}, ensure_ascii=False).encode()
    for form in ("json", "csv"):
        out.append((f"matrix as {form}", street, ["--matrix", "-", "--format", form], matrix, []))
    out.append(("REAL names, plain text", "real", ["--start", "1.5", "--destination", "2.25",
                                                   "--requirement", "3"], b"", []))
    out.append(("REAL names, JSON", "real", ["--start", "1.5", "--destination", "信義路",
                                             "--json"], b"", []))
    out.append(("REAL names, batch", "real", ["--batch"], real_batch, []))
    return out


def main():
    work = tempfile.mkdtemp(prefix="roadroute-locale-")
    try:
        comma = CommaLocale(work)
        if comma.why_not:
            print("SKIP:", comma.why_not)
            return 77
        tests(work, comma)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


def tests(work, comma):
    plain = c_environment(os.environ)
    german = comma.environment(os.environ)
    # Runs that must not touch a prepared copy, and the copies' own folders.
    no_cache = dict(XDG_CACHE_HOME="/dev/null/cache")

    # The importer writes the same file under either locale.
    osm = os.path.join(TOWN_DIR, "street.osm")
    street = os.path.join(work, "street.sqlite")
    street_de = os.path.join(work, "street-de.sqlite")
    r1 = run([IMPORTER, osm, "-o", street], dict(plain, **no_cache))
    r2 = run([IMPORTER, osm, "-o", street_de], dict(german, **no_cache))
    check(r1.returncode == 0 and r2.returncode == 0, f"import: {r1.stderr!r} {r2.stderr!r}")
    for table in ('"1"', "roadroute_pieces", "roadroute_units"):
        with sqlite3.connect(street) as a, sqlite3.connect(street_de) as b:
            query = f"SELECT * FROM {table} ORDER BY 1"
            check(a.execute(query).fetchall() == b.execute(query).fetchall(),
                  f"the importer's {table} differs under {comma.NAME}")
    with sqlite3.connect(street) as db:
        ends = db.execute('SELECT x, y FROM "1" WHERE x IS NOT NULL ORDER BY number').fetchall()
    points = ((ends[1][0] + 1e-5, ends[1][1] - 1e-5), (ends[-1][0] - 1e-5, ends[-1][1] + 1e-5))
    real = os.path.join(work, "real.sqlite")
    real_names_db(real)
    # A prepared copy is made only of a database that has not changed for two seconds.
    time.sleep(2.1)

    for what, database, args, stdin, files in modes(street, points):
        database = real if database == "real" else database
        answers = {}
        before = len(failures)

        def answer(name, env, cache, expect_copy=None):
            folder = os.path.join(work, "out")
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder)
            env = dict(env, XDG_CACHE_HOME=cache) if cache else dict(env, **no_cache)
            r = run([ROADROUTE, database] + args + ([] if cache else ["--no-cache"]), env,
                    stdin, cwd=folder)
            if cache:
                copies = glob.glob(os.path.join(cache, "roadroute", "prepared", "*"))
                check(len(copies) == 1, f"{what}: the run '{name}' left {copies} in the cache")
            # The window's plugin, which draws the map, reads a database itself.
            if expect_copy is not None and "--map-image" not in args:
                check(r.read_database != expect_copy,
                      f"{what}: the run '{name}' " + ("read the database" if expect_copy
                                                      else "was answered from a copy"))
            written = {f: open(os.path.join(folder, f), "rb").read()
                       if os.path.exists(os.path.join(folder, f)) else None for f in files}
            answers[name] = (r.returncode, r.stdout, r.stderr, written)

        answer("C, --no-cache", plain, None)
        answer(f"{comma.NAME}, --no-cache", german, None)
        # A copy written under the comma locale, answered from under either.
        cache = tempfile.mkdtemp(dir=work)
        answer(f"{comma.NAME}, writing the copy", german, cache, expect_copy=False)
        answer(f"{comma.NAME}, from the copy", german, cache, expect_copy=True)
        answer("C, from the copy written under the comma locale", plain, cache, expect_copy=True)
        cache = tempfile.mkdtemp(dir=work)
        answer("C, writing the copy", plain, cache, expect_copy=False)
        answer(f"{comma.NAME}, from the copy written under C", german, cache, expect_copy=True)

        reference = answers["C, --no-cache"]
        check((reference[1] or reference[2]) and all(v is not None for v in reference[3].values()),
              f"{what}: no answer ({reference[0]}, {reference[1]!r}, {reference[2]!r})")
        for name, got in answers.items():
            check(got == reference, f"{what}: '{name}' differs from the C locale's --no-cache: "
                  + first_difference(got, reference))
        if len(failures) == before:
            print(f"ok: {what}: {len(answers)} runs alike", flush=True)


if __name__ == "__main__":
    sys.exit(main())
