#!/usr/bin/env bash
# Importing Gothenburg into PostgreSQL beside importing it into SQLite, in the same run: the
# best of three runs of roadroute-import each, the GeoJSON of scripts/sample-city as input,
# a throwaway local server (Unix socket, PostGIS installed) as the PostgreSQL output.
# Goal: PostgreSQL at most 2 times SQLite.
#
#   bench/pg_import.sh [BUILD_DIR]      default build-release (a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
geojson=$build/gothenburg.geojson
if [[ ! -s $geojson ]]; then
  BUILD_DIR=$build BUILD_TYPE=Release scripts/sample-city "$build/gothenburg.sqlite" >/dev/null
fi
source bench/pg_throwaway.sh
dir=$(mktemp -d /tmp/roadroute-pgimport.XXXXXX)
work=$(mktemp -d)
trap 'pg_throwaway_stop "$dir"; rm -rf "$work"' EXIT
pg_throwaway_start "$dir" roads
uri="postgresql:///roads?host=$(printf %s "$dir" | sed 's|/|%2F|g')&table=gothenburg"
best() { # the best of three runs of "$@", in seconds
  local b=
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    b=$(echo "$e - $s" | bc -l | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$b"
}
lite=$(best "$build/import/roadroute-import" "$geojson" -o "$work/g.sqlite" --force)
pg=$(best "$build/import/roadroute-import" "$geojson" -o "$uri" --force)
records=$(psql -X -A -t -c 'SELECT count(*) FROM gothenburg')
printf 'records: %s\nimport into SQLite: %.2f s\nimport into PostgreSQL: %.2f s\nratio: %.2f (goal <= 2)\n' \
  "$records" "$lite" "$pg" "$(echo "$pg / $lite" | bc -l)"
