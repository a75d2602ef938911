#!/usr/bin/env python3
"""Writes a one-way grid road network into a new SQLite file, for the window benchmark.

    make_grid_table.py PATH [RECORDS]     RECORDS: about how many roads (default 100000)

The grid has R rows and C columns (R * C >= RECORDS, as square as possible). The road in row r,
column c is named "格{r}之{c}路" (every name is unique); its `road` link leads east, its
`an_road` link south, both of length 1 and time 0.5; the last column and the last row have only
the link that stays inside the grid, and the south-east corner none. The record of the
north-west corner comes first, so the start list begins with it.
"""

import math
import os
import sqlite3
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    path = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) == 3 else 100_000
    cols = math.isqrt(records)
    rows = -(-records // cols)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute(
        'CREATE TABLE "1" (number INTEGER, roadname TEXT, road INTEGER, temp INTEGER, '
        "road_numeral INTEGER, an_road INTEGER, an_road_numeral INTEGER, road_speed REAL, "
        "an_road_speed REAL)"
    )

    def number(r, c):
        return r * cols + c + 1

    def record(r, c):
        n = number(r, c)
        east = number(r, c + 1) if c + 1 < cols else 0
        south = number(r + 1, c) if r + 1 < rows else 0
        return (n, f"格{r}之{c}路", east, n - 2, 1 if east else 0, south, 1 if south else 0,
                0.5 if east else 0, 0.5 if south else 0)

    db.executemany(
        'INSERT INTO "1" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
        (record(r, c) for r in range(rows) for c in range(cols)),
    )
    db.commit()
    db.close()
    print(f"{path}: {rows} x {cols} grid, {rows * cols} roads")


if __name__ == "__main__":
    main()
