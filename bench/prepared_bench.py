#!/usr/bin/env python3
"""The prepared network's figures, side by side in one run.

  1. Gothenburg, one query start to exit, by points and by names, from the prepared file and
     from the database (--no-cache), beside Routino's `routino-router` for the same points on
     a `planetsplitter` preparation of the same ways (bench/geojson_to_osm.py);
  2. the window with its map on Gothenburg, opened from the database and from the prepared
     file (map_window_bench);
  3. a 10^6-road grid (make_network square 1000000): one query from the prepared file beside
     `sqlite3` reading its table;
  4. the prepared files' sizes beside their SQLite files'.

Every command of a comparison runs in turn, round after round, so that all see the same
machine load; the figures are medians of wall time from start to exit, in milliseconds. The
prepared files are kept in a cache folder of their own (XDG_CACHE_HOME) under --work.

Usage: prepared_bench.py --build build-release --work DIR --gothenburg DB --geojson FILE
                         [--runs N] [--grid-records N] [--skip-grid]
"""

import argparse
import glob
import os
import shlex
import statistics
import subprocess
import sys
import time

FROM = (11.9545317, 57.703442)  # the points of a query across central Gothenburg
TO = (11.9789602, 57.6856657)
START, DESTINATION = "Rosenlundsgatan", "Betongvägen"  # the records nearest to them


def wall_ms(argv, env):
    start = time.perf_counter_ns()
    proc = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if proc.returncode != 0:
        sys.exit(f"prepared_bench: {shlex.join(argv)} exited with {proc.returncode}: "
                 f"{proc.stderr.decode(errors='replace')}")
    return elapsed


def side_by_side(title, commands, runs, env):
    """Runs the commands in turn `runs` times (after one round unmeasured) and prints medians."""
    for argv in commands.values():
        wall_ms(argv, env)
    walls = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            walls[name].append(wall_ms(argv, env))
    print(f"{title} ({runs} rounds, medians of wall ms; load {os.getloadavg()[0]:.1f})")
    medians = {name: statistics.median(w) for name, w in walls.items()}
    for name, argv in commands.items():
        print(f"  {name:<40} {medians[name]:9.1f} ms   min {min(walls[name]):7.1f}")
    return medians


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--gothenburg", required=True)
    parser.add_argument("--geojson", required=True)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--grid-records", type=int, default=1000000)
    parser.add_argument("--skip-grid", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    cache = os.path.join(args.work, "cache")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CACHE_HOME=cache)
    roadroute = os.path.join(args.build, "app", "roadroute")
    here = os.path.dirname(os.path.abspath(__file__))

    # Routino's preparation of the same ways.
    osm = os.path.join(args.work, "gothenburg.osm")
    routino_dir = os.path.join(args.work, "routino")
    os.makedirs(routino_dir, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(here, "geojson_to_osm.py"), args.geojson, osm],
                   check=True)
    subprocess.run(["planetsplitter", f"--dir={routino_dir}",
                    "--tagging=/usr/share/routino/tagging.xml", osm],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    points = ["--from", f"{FROM[0]},{FROM[1]}", "--to", f"{TO[0]},{TO[1]}"]
    names = ["--start", START, "--destination", DESTINATION]
    # Prepares Gothenburg once (the database must have been left alone for a while).
    wall_ms([roadroute, args.gothenburg] + points, env)
    prepared = glob.glob(os.path.join(cache, "roadroute", "prepared", "*"))
    if not prepared:
        sys.exit("prepared_bench: Gothenburg was not prepared (changed within the last seconds?)")

    routino = ["routino-router", f"--dir={routino_dir}",
               "--profiles=/usr/share/routino/profiles.xml", "--transport=motorcar",
               f"--lon1={FROM[0]}", f"--lat1={FROM[1]}", f"--lon2={TO[0]}", f"--lat2={TO[1]}",
               "--shortest", "--quiet", "--output-text", "--output-stdout"]
    m = side_by_side("Gothenburg, one query start to exit", {
        "roadroute by points, prepared": [roadroute, args.gothenburg] + points,
        "roadroute by names, prepared": [roadroute, args.gothenburg] + names,
        "routino-router, the same points": routino,
        "roadroute by points, --no-cache": [roadroute, args.gothenburg, "--no-cache"] + points,
        "roadroute by names, --no-cache": [roadroute, args.gothenburg, "--no-cache"] + names,
        "roadroute --version": [roadroute, "--version"],
    }, args.runs, env)
    r = m["routino-router, the same points"]
    print(f"  ratios to Routino: by points {m['roadroute by points, prepared'] / r:.2f}x, "
          f"by names {m['roadroute by names, prepared'] / r:.2f}x "
          f"(--no-cache: {m['roadroute by points, --no-cache'] / r:.2f}x, "
          f"{m['roadroute by names, --no-cache'] / r:.2f}x)")

    window = os.path.join(args.build, "bench", "map_window_bench")
    if os.path.exists(window):
        print("The Gothenburg window with its map (map_window_bench)")
        out = subprocess.run([window, args.gothenburg, os.path.join(args.work, "window-cache")],
                             env=env, capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if "open" in line:
                print("  " + line.strip())

    sizes = [("Gothenburg", args.gothenburg, prepared[0])]
    if not args.skip_grid:
        grid = os.path.join(args.work, "grid.sqlite")
        if not os.path.exists(grid):
            subprocess.run([os.path.join(args.build, "bench", "make_network"), "square",
                            str(args.grid_records), grid], check=True, stdout=subprocess.DEVNULL)
            time.sleep(2.5)  # left alone, so that it is prepared
        side = int(round(args.grid_records ** 0.5))
        query = [roadroute, grid, "--start", "東0街0", "--destination",
                 f"東{side - 1}街{side - 1}", "--requirement", "1", "--json"]
        before = set(glob.glob(os.path.join(cache, "roadroute", "prepared", "*")))
        wall_ms(query, env)
        made = set(glob.glob(os.path.join(cache, "roadroute", "prepared", "*"))) - before
        if made:
            sizes.append(("grid", grid, made.pop()))
        g = side_by_side(f"The {args.grid_records}-road grid, one query", {
            "roadroute, prepared": query,
            "sqlite3 reading the table": ["sqlite3", grid, 'SELECT * FROM "1"'],
            "roadroute, --no-cache": query + ["--no-cache"],
        }, max(3, args.runs // 3), env)
        print(f"  ratio to sqlite3: {g['roadroute, prepared'] / g['sqlite3 reading the table']:.2f}x"
              f" (--no-cache: {g['roadroute, --no-cache'] / g['sqlite3 reading the table']:.2f}x)")

    print("Prepared file sizes")
    for name, database, prepared_file in sizes:
        a, b = os.path.getsize(prepared_file), os.path.getsize(database)
        print(f"  {name:<12} prepared {a / 1e6:8.1f} MB   SQLite {b / 1e6:8.1f} MB   {a / b:.2f}x")


if __name__ == "__main__":
    main()
