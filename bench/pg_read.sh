#!/usr/bin/env bash
# Reading 10^6 records from a local PostgreSQL server: roadroute (a single query, which reads
# the whole table) beside psql's \copy of the same nine columns to /dev/null, in the same run.
# Goal: roadroute at most 2 times \copy.
#
#   bench/pg_read.sh [BUILD_DIR] [RECORDS]     default build-release, 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
records=${2:-1000000}
source bench/pg_throwaway.sh
dir=$(mktemp -d /tmp/roadroute-pgread.XXXXXX)
trap 'pg_throwaway_stop "$dir"' EXIT
pg_throwaway_start "$dir" roads
psql -X -q -v ON_ERROR_STOP=1 <<SQL
CREATE TABLE "1" (number integer, roadname text, road integer, temp integer,
  road_numeral integer, an_road integer, an_road_numeral integer,
  road_speed double precision, an_road_speed double precision);
INSERT INTO "1" SELECT i, 'road ' || i, CASE WHEN i < $records THEN i + 1 ELSE 0 END, i - 2,
  CASE WHEN i < $records THEN 3 ELSE 0 END, 0, 0, CASE WHEN i < $records THEN 0.5 ELSE 0 END, 0
  FROM generate_series(1, $records) AS i;
VACUUM ANALYZE "1";
SQL
uri="postgresql:///roads?host=$(printf %s "$dir" | sed 's|/|%2F|g')"
columns='number, roadname, road, temp, road_numeral, an_road, an_road_numeral, road_speed, an_road_speed'
best() { # the best of three runs of "$@", in seconds
  local b=
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    b=$(echo "$e - $s" | bc -l | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$b"
}
copy=$(best psql -X -q -c "\\copy (SELECT $columns FROM \"1\") TO /dev/null")
# The table read alone, as the program reads it at start.
read=$(best "$build/app/pg_read_table" "$uri")
# The whole program: a start that is not listed, so the table is read, the network loaded
# and the start list made, and no walk follows.
whole=$(best sh -c "\"$build/app/roadroute\" \"$uri\" --start none; true")
printf 'records: %s\npsql \\copy to /dev/null: %.2f s\nroadroute'"'"'s read: %.2f s (ratio %.2f, goal <= 2)\nroadroute, read, load and exit: %.2f s\n' \
  "$records" "$copy" "$read" "$(echo "$read / $copy" | bc -l)" "$whole"
