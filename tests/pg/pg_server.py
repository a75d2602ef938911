"""A throwaway PostgreSQL server for the tests, with PostGIS and pgRouting in its database
"roads": made with initdb in a temporary folder, listening only on a Unix socket there, and
deleted when stopped."""
import glob
import os
import shutil
import socket
import subprocess
import tempfile
import time

PASSWORD = "s3cret-Pw"  # of the role "pw", which logs in with it; must never be printed


def pg_bin():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda p: [int(x) for x in p.split("/")[4].split(".") if x.isdigit()])
    return os.path.dirname(found[-1]) if found else None


class Server:
    def __init__(self, bindir):
        self.bindir = bindir
        self.dir = tempfile.mkdtemp(prefix="roadroute-pg-")
        self.root = os.getuid() == 0
        if self.root:
            os.chmod(self.dir, 0o755)
            shutil.chown(self.dir, "postgres")
        with socket.socket() as s:  # a free port: it names the socket too
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]

    def as_owner(self, args, **kw):
        if self.root:
            args = ["runuser", "-u", "postgres", "--"] + args
        return subprocess.run(args, check=True, capture_output=True, **kw)

    def start(self):
        data = os.path.join(self.dir, "data")
        self.as_owner([f"{self.bindir}/initdb", "--no-sync", "-D", data, "-A", "trust",
                       "-U", "postgres", "-E", "UTF8", "--locale=C.UTF-8"])
        # The role "pw" logs in with its password; everyone else is trusted.
        hba = "local all pw scram-sha-256\nlocal all all trust\n"
        self.as_owner(["sh", "-c", f"cat > {data}/pg_hba.conf"], input=hba.encode())
        self.as_owner([f"{self.bindir}/pg_ctl", "-D", data, "-l", f"{self.dir}/server.log", "-w",
                       "-o", f"-c listen_addresses='' -k {self.dir} -p {self.port} -c fsync=off "
                       "-c synchronous_commit=off -c full_page_writes=off", "start"])
        self.env = dict(os.environ, PGHOST=self.dir, PGPORT=str(self.port), PGUSER="postgres")
        for key in ("PGPASSWORD", "PGSERVICE", "PGDATABASE"):
            self.env.pop(key, None)
        self.psql("CREATE DATABASE roads", db="postgres")
        self.psql("CREATE EXTENSION postgis; CREATE EXTENSION pgrouting; "
                  f"CREATE ROLE pw LOGIN PASSWORD '{PASSWORD}'; GRANT SELECT ON ALL TABLES IN "
                  "SCHEMA public TO pw; ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT "
                  "ON TABLES TO pw")

    def stop(self):
        subprocess.run((["runuser", "-u", "postgres", "--"] if self.root else []) +
                       [f"{self.bindir}/pg_ctl", "-D", f"{self.dir}/data", "-m", "immediate",
                        "-w", "stop"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def psql(self, sql, db="roads", **kw):
        return subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", db],
                              input=sql.encode(), env=self.env, check=True,
                              capture_output=True, **kw).stdout.decode()

    def uri(self, table, user="", db="roads"):
        host = self.dir.replace("/", "%2F")
        return f"postgresql://{user}{host}:{self.port}/{db}?table={table}"


def run_with_server(tests, failures):
    """The exit status of a test program: 77 (skipped) without PostgreSQL's server programs;
    else `tests(server)` run against a throwaway server, stopped whatever happens, and 1 when
    `failures` (the checks that failed) is not empty afterwards."""
    bindir = pg_bin()
    if bindir is None or shutil.which("psql") is None:
        print("SKIP: the PostgreSQL server programs (Debian package postgresql) are not installed")
        return 77
    server = Server(bindir)
    began = time.monotonic()
    try:
        server.start()
        print(f"server start-up: {time.monotonic() - began:.1f} s", flush=True)
        tests(server)
    finally:
        server.stop()
    print(f"whole test with server: {time.monotonic() - began:.1f} s")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0
