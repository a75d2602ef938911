# shellcheck shell=bash
# A throwaway PostgreSQL server with PostGIS and pgRouting, reachable only through a Unix
# socket in its own folder. Sourced by benchmark scripts:
#
#   source bench/pg_throwaway.sh
#   pg_throwaway_start DIR [DATABASE]   # DIR: a new or empty folder; DATABASE default "bench"
#                                       # (run as root, DIR's parents must let postgres in)
#   psql -c 'SELECT 1'                  # PGHOST, PGPORT, PGUSER and PGDATABASE are exported
#   pg_throwaway_stop DIR               # stops the server and deletes DIR
#
# The cluster's superuser is "postgres". Run as root, the server runs as the system user
# postgres (which owns DIR); run as anyone else, it runs as that user. Durability is switched
# off: the data lives only as long as the benchmark.

# The newest PostgreSQL installed, whatever the release ships.
PG_THROWAWAY_BIN=${PG_THROWAWAY_BIN:-$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin \
  2>/dev/null | sort -V | tail -n 1)}

# Runs a command as the server's owner: the postgres system user when root, else oneself.
_pg_throwaway_as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_throwaway_start() {
  local dir=${1:?usage: pg_throwaway_start DIR [DATABASE]}
  local database=${2:-bench}
  if [[ $dir == *"'"* || $database == *'"'* ]]; then
    echo "pg_throwaway_start: quotes in the folder or database name are not supported" >&2
    return 1
  fi
  mkdir -p -- "$dir" || return
  dir=$(cd -- "$dir" && pwd) || return
  if [[ $(id -u) -eq 0 ]]; then
    chown postgres: -- "$dir" || return
    if ! runuser -u postgres -- test -w "$dir"; then
      echo "pg_throwaway_start: the postgres user cannot reach $dir (check its parents)" >&2
      return 1
    fi
  fi
  _pg_throwaway_as_owner "$PG_THROWAWAY_BIN/initdb" -D "$dir/data" -A trust -U postgres \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
    cat -- "$dir/initdb.log" >&2
    return 1
  }
  # The socket folder is DIR itself; no TCP listener, so parallel servers never collide.
  _pg_throwaway_as_owner "$PG_THROWAWAY_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-c listen_addresses='' -k '$dir' -c fsync=off -c synchronous_commit=off \
-c full_page_writes=off" start >/dev/null || {
    cat -- "$dir/server.log" >&2
    return 1
  }
  export PGHOST=$dir PGPORT=5432 PGUSER=postgres
  unset PGPASSWORD PGSERVICE
  PGDATABASE=postgres psql -X -q -v ON_ERROR_STOP=1 \
    -c "CREATE DATABASE \"$database\"" >/dev/null || return
  export PGDATABASE=$database
  psql -X -q -v ON_ERROR_STOP=1 -c "CREATE EXTENSION postgis" \
    -c "CREATE EXTENSION pgrouting" >/dev/null
}

pg_throwaway_stop() {
  local dir=${1:?usage: pg_throwaway_stop DIR}
  if [[ -f $dir/data/postmaster.pid ]]; then
    _pg_throwaway_as_owner "$PG_THROWAWAY_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop \
      >/dev/null 2>&1
  fi
  rm -rf -- "$dir"
}
