#!/usr/bin/env python3
"""Time listing and importing a large PostgreSQL schema against pg_dump.

Usage (from anywhere; paths are found from this file's location):
    python3 bench/run_dbimport.py [--tables 5000] [--columns 30] [--runs 5]
                                  [--build-dir build] [--check]

The runner starts a PostgreSQL server of its own in a fresh temporary folder
(initdb, then postgres on a Unix socket in that folder, no TCP port; as the
user postgres when run as root), loads a schema written by gen_pgschema.py
(5,000 tables x 30 columns with comments by default) into a database "bench",
and then runs, alternating, --runs times each:
  floor:   pg_dump --schema-only -f /dev/null (the same database, same socket)
  list:    build/bench/bench_dbimport --list          (connect and list the tables)
  import:  build/bench/bench_dbimport --import FILE   (every table as a new model
           of a fresh catalog, a copy of build/bin/db1.txt)
Every time is the wall time of the whole process. It prints the medians, the
ratio import/pg_dump and the bars: listing <= 1 s and import <= 1.0 x pg_dump.
The server and its folder are removed at the end.

Exit status: 0 done; 1 when the server, the load or a run fails; 3 with
--check when a bar is missed.
"""

import argparse
import glob
import os
import pwd
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)


def pg_bin():
    for folder in sorted(glob.glob("/usr/lib/postgresql/*/bin"), reverse=True):
        if os.path.exists(os.path.join(folder, "initdb")):
            return folder
    found = shutil.which("initdb")
    if found:
        return os.path.dirname(found)
    sys.exit("PostgreSQL's initdb is not installed (apt-get install postgresql)")


def as_server_user(cmd):
    if os.geteuid() != 0:
        return cmd
    return ["setpriv", "--reuid=postgres", "--regid=postgres", "--init-groups", "--"] + cmd


def timed(cmd, **kw):
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.stderr.write("%s failed:\n%s%s" % (" ".join(cmd), p.stdout, p.stderr))
        sys.exit(1)
    return elapsed, p.stdout.strip()


class BenchServer:
    """A PostgreSQL server of the bench's own in work/pg, on a Unix socket only,
    holding the database "bench" of tables x columns made by gen_pgschema.py
    (sock, psql and the environment it ran in are kept);
    stopped when the with-block ends."""

    def __init__(self, work, bindir, tables, columns, settings=("fsync=off",)):
        # tables 0: an empty database "bench"; settings: the server's -c settings beside the socket's.
        self.work, self.bindir, self.tables, self.columns = work, bindir, tables, columns
        self.settings = settings
        self.server = None

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            self.__exit__()
            raise

    def _start(self):
        work, bindir = self.work, self.bindir
        sock = os.path.join(work, "pg")
        os.mkdir(sock, 0o700)
        if os.geteuid() == 0:
            pw = pwd.getpwnam("postgres")
            os.chown(sock, pw.pw_uid, pw.pw_gid)
        data = os.path.join(sock, "data")
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        subprocess.run(as_server_user([os.path.join(bindir, "initdb"), "-D", data, "-U", "postgres", "-A", "trust",
                                       "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"]),
                       check=True, stdout=subprocess.DEVNULL, env=env, cwd=sock)
        log = open(os.path.join(work, "server.log"), "w")
        self.server = server = subprocess.Popen(
            as_server_user([os.path.join(bindir, "postgres"), "-D", data, "-k", sock, "-c", "listen_addresses=",
                            "-c", "max_locks_per_transaction=1024"] + [a for kv in self.settings for a in ("-c", kv)]),
            stdout=log, stderr=log, env=env, cwd=sock)
        psql = [os.path.join(bindir, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", sock, "-U", "postgres"]
        for _ in range(600):
            if subprocess.run(psql + ["-d", "postgres", "-c", "select 1"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            if server.poll() is not None:
                sys.exit("postgres did not start; see its log")
            time.sleep(0.1)
        subprocess.run(psql + ["-d", "postgres", "-c", "CREATE DATABASE bench"], check=True)
        self.sock, self.psql, self.env = sock, psql, env
        if not self.tables:
            return self
        print("loading %d tables x %d columns ..." % (self.tables, self.columns), flush=True)
        gen = subprocess.Popen([sys.executable, os.path.join(BENCH, "gen_pgschema.py"), "--tables", str(self.tables),
                                "--columns", str(self.columns)], stdout=subprocess.PIPE)
        subprocess.run(psql + ["-d", "bench"], stdin=gen.stdout, check=True, stdout=subprocess.DEVNULL)
        gen.wait()
        subprocess.run(psql + ["-d", "bench", "-c", "VACUUM ANALYZE"], check=True)
        self.sock, self.psql, self.env = sock, psql, env
        return self

    def __exit__(self, *exc):
        if self.server and self.server.poll() is None:
            self.server.send_signal(signal.SIGINT)
            try:
                self.server.wait(30)
            except subprocess.TimeoutExpired:
                self.server.kill()
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tables", type=int, default=5000)
    ap.add_argument("--columns", type=int, default=30)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    if a.runs < 1:
        ap.error("--runs must be at least 1")
    driver = os.path.join(a.build_dir, "bench", "bench_dbimport")
    template = os.path.join(a.build_dir, "bin", "db1.txt")
    for f in (driver, template):
        if not os.path.exists(f):
            sys.exit("%s is missing: build first (cmake --build %s --target bench_dbimport catalog_template)" % (f, a.build_dir))
    bindir = pg_bin()

    work = tempfile.mkdtemp(prefix="tabulorix-dbbench-")
    os.chmod(work, 0o711)
    try:
        with BenchServer(work, bindir, a.tables, a.columns) as pg:
            sock, psql = pg.sock, pg.psql

            conn = "postgresql://postgres@/bench?host=" + sock
            floor_cmd = [os.path.join(bindir, "pg_dump"), "--schema-only", "-h", sock, "-U", "postgres", "-d", "bench",
                         "-f", os.devnull]
            list_cmd = [driver, "--conn", conn, "--type", "POSTGRESQL", "--list"]
            times = {"pg_dump": [], "list": [], "import": []}
            expect = "%d tables %d columns" % (a.tables, a.tables * a.columns)
            for run in range(a.runs):
                times["pg_dump"].append(timed(floor_cmd)[0])
                t, out = timed(list_cmd)
                if out != "%d tables" % a.tables:
                    sys.exit("listing reported %r, expected %d tables" % (out, a.tables))
                times["list"].append(t)
                catalog = os.path.join(work, "catalog%d.mdb" % run)
                shutil.copyfile(template, catalog)
                os.chmod(catalog, 0o600)
                t, out = timed([driver, "--conn", conn, "--type", "POSTGRESQL", "--import", catalog])
                if not out.endswith(expect):
                    sys.exit("import reported %r, expected %r" % (out, expect))
                times["import"].append(t)
                os.remove(catalog)

            med = {k: statistics.median(v) for k, v in times.items()}
            ratio = med["import"] / med["pg_dump"]
            list_ok = med["list"] <= 1.0
            import_ok = ratio <= 1.0
            print("%d tables x %d columns, %d runs, medians (wall time of the whole process):" % (a.tables, a.columns, a.runs))
            print("  pg_dump --schema-only  %7.3f s" % med["pg_dump"])
            print("  list tables            %7.3f s   bar <= 1 s        %s" % (med["list"], "PASS" if list_ok else "FAIL"))
            print("  import all tables      %7.3f s   ratio %.2f x pg_dump, bar <= 1.0  %s"
                  % (med["import"], ratio, "PASS" if import_ok else "FAIL"))
            if a.check and not (list_ok and import_ok):
                return 3
            return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
