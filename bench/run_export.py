#!/usr/bin/env python3
"""Time the data browser's grid export against psql's \\copy on the same query.

Usage (from anywhere; paths are found from this file's location):
    python3 bench/run_export.py [--rows 1000000] [--runs 3] [--keep-server]
                                [--bin build/bench/bench_export] [--generated-only]

Starts a PostgreSQL server of its own (initdb in a temporary folder, reachable
only over a Unix socket there; run as root, the server runs as the user
"postgres"), fills a table of --rows rows x 10 columns (integers, a bigint,
numeric(12,2), Chinese texts, a timestamp, a date, a double, a smallint and a
text with NULLs), then runs, alternating, --runs times each:
  floor:   psql -c "\\copy (SELECT * FROM bench_rows) TO 'FILE' WITH (FORMAT csv, HEADER)"
  export:  build/bench/bench_export --format csv  (the same query, QPSQL, forward-only)
and once each:
  xlsx:    build/bench/bench_export --format xlsx (constant-memory mode)
  gen-csv: build/bench/bench_export --generate ROWS --format csv (no server: the writer alone)

Every command runs under bench/child_peak.py, which reports its wall time and
its own peak memory (ru_maxrss of that child only).

Output: the medians, the ratio export/psql and the peak memories, with the bars
  csv:  ratio <= 1.5 and peak <= 150 MB;  xlsx: peak <= 150 MB.
MB is 10^6 bytes. With --generated-only no server is started and only the
writer's own figures (gen-csv and a generated xlsx) are printed.
Exit status: 0 done; 1 when a step fails; 3 when a bar is missed.
"""

import argparse
import os
import pwd
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
MB = 1000 * 1000

FILL_SQL = """
CREATE TABLE bench_rows (
  id integer PRIMARY KEY, customer_id bigint, amount numeric(12,2), name varchar(40),
  city text, created timestamp, birthday date, ratio double precision, status smallint, remark text);
INSERT INTO bench_rows
SELECT i, i::bigint * 7919 % 100000, (i % 100000) / 100.0, '客户' || i, '城市' || (i % 300),
       timestamp '2020-01-01' + i * interval '37 seconds', date '2020-01-01' + (i % 20000),
       (i % 1000) / 7.0, i % 5,
       CASE WHEN i % 7 = 0 THEN NULL ELSE '备注 row ' || i || ', "quoted"' END
FROM generate_series(1, ROWS) AS i;
ANALYZE bench_rows;
"""
QUERY = "SELECT * FROM bench_rows"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def pg_bin(name):
    root = "/usr/lib/postgresql"
    if os.path.isdir(root):
        for v in sorted(os.listdir(root), key=lambda s: [int(p) for p in s.split(".") if p.isdigit()], reverse=True):
            path = os.path.join(root, v, "bin", name)
            if os.access(path, os.X_OK):
                return path
    return shutil.which(name)


def as_postgres(cmd):
    """The command as the user postgres when running as root."""
    if os.geteuid() != 0:
        return cmd
    return ["setpriv", "--reuid=postgres", "--regid=postgres", "--init-groups", "--"] + cmd


def timed(cmd, env=None):
    """(seconds, peak bytes) of one run under child_peak.py; raises on failure."""
    fd, report = tempfile.mkstemp(prefix="peak-")
    os.close(fd)
    try:
        proc = subprocess.run([sys.executable, "-S", "-I", os.path.join(BENCH, "child_peak.py"), report] + cmd,
                              env=env, capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError("%s failed (%d):\n%s" % (cmd[0], proc.returncode, proc.stderr[-3000:]))
        with open(report) as f:
            _, seconds, peak_kib = f.read().split()
        return float(seconds), int(peak_kib) * 1024
    finally:
        os.unlink(report)


class Server:
    def __init__(self, root):
        self.folder = os.path.join(root, "pg")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(self.folder)
        os.chmod(root, 0o711)
        if os.geteuid() == 0:
            pw = pwd.getpwnam("postgres")
            os.chown(self.folder, pw.pw_uid, pw.pw_gid)
        self.proc = None

    def start(self):
        subprocess.run(as_postgres([pg_bin("initdb"), "-D", self.data, "-U", "postgres", "-A", "trust",
                                    "-E", "UTF8", "--locale=C"]), check=True, capture_output=True)
        self.proc = subprocess.Popen(as_postgres([pg_bin("postgres"), "-D", self.data, "-k", self.folder,
                                                  "-c", "listen_addresses=", "-c", "fsync=off"]),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(300):
            if subprocess.run(self.psql("postgres", "select 1"), capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("the PostgreSQL server did not start")

    def psql(self, db, command):
        return [pg_bin("psql"), "-X", "-q", "-h", self.folder, "-U", "postgres", "-d", db, "-v", "ON_ERROR_STOP=1",
                "-c", command]

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(60)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--bin", default=os.path.join(REPO, "build", "bench", "bench_export"))
    ap.add_argument("--generated-only", action="store_true")
    args = ap.parse_args()
    if not os.access(args.bin, os.X_OK):
        log("build it first: cmake --build build --target bench_export")
        return 1

    root = tempfile.mkdtemp(prefix="exp-")
    env = dict(os.environ, TMPDIR=root)
    out = os.path.join(root, "out")
    os.makedirs(out)
    os.chmod(out, 0o777)  # psql's \copy writes as the invoking user, the server never does
    failed_bar = False
    server = None
    try:
        log("generated rows, csv ...")
        gen_s, gen_peak = timed([args.bin, "--generate", str(args.rows), "--format", "csv",
                                 "--out", os.path.join(out, "gen.csv")], env)
        gen_size = os.path.getsize(os.path.join(out, "gen.csv"))
        print("gen-csv   %8.2f s  peak %6.1f MB  %6.1f MB written  %8.0f rows/s"
              % (gen_s, gen_peak / MB, gen_size / MB, args.rows / gen_s))
        if args.generated_only:
            log("generated rows, xlsx ...")
            x_s, x_peak = timed([args.bin, "--generate", str(args.rows), "--format", "xlsx",
                                 "--out", os.path.join(out, "gen.xlsx")], env)
            print("gen-xlsx  %8.2f s  peak %6.1f MB" % (x_s, x_peak / MB))
            return 3 if gen_peak > 150 * MB or x_peak > 150 * MB else 0

        if not pg_bin("initdb") or not pg_bin("postgres"):
            log("PostgreSQL server programs are missing; try --generated-only")
            return 1
        server = Server(root)
        server.start()
        subprocess.run(server.psql("postgres", "CREATE DATABASE bench"), check=True, capture_output=True)
        log("filling %d rows ..." % args.rows)
        subprocess.run(server.psql("bench", FILL_SQL.replace("ROWS", str(args.rows))), check=True, capture_output=True)

        floor, export, peaks = [], [], []
        for run in range(args.runs):
            target = os.path.join(out, "psql.csv")
            s, _ = timed(server.psql("bench", "\\copy (%s) TO '%s' WITH (FORMAT csv, HEADER)" % (QUERY, target)), env)
            floor.append(s)
            s, peak = timed([args.bin, "--host", server.folder, "--db", "bench", "--query", QUERY,
                             "--format", "csv", "--out", os.path.join(out, "export.csv")], env)
            export.append(s)
            peaks.append(peak)
            log("run %d: psql %.2f s, export %.2f s, peak %.1f MB" % (run + 1, floor[-1], s, peak / MB))
        for f in ("psql.csv", "export.csv"):
            log("%s: %.1f MB" % (f, os.path.getsize(os.path.join(out, f)) / MB))
        with open(os.path.join(out, "psql.csv"), newline="") as a, open(os.path.join(out, "export.csv"), newline="") as b:
            if sum(1 for _ in a) != sum(1 for _ in b):
                log("the two files have a different number of lines")
                return 1
        log("xlsx ...")
        x_s, x_peak = timed([args.bin, "--host", server.folder, "--db", "bench", "--query", QUERY,
                             "--format", "xlsx", "--out", os.path.join(out, "export.xlsx")], env)

        f_med, e_med = statistics.median(floor), statistics.median(export)
        ratio = e_med / f_med
        csv_ok = ratio <= 1.5 and max(peaks) <= 150 * MB
        xlsx_ok = x_peak <= 150 * MB
        failed_bar = not (csv_ok and xlsx_ok)
        print("rows %d x 10 columns, %d runs (medians)" % (args.rows, args.runs))
        print("psql \\copy csv  %8.2f s" % f_med)
        print("export csv      %8.2f s  ratio %.2f  peak %6.1f MB  %s"
              % (e_med, ratio, max(peaks) / MB, "PASS" if csv_ok else "FAIL"))
        print("export xlsx     %8.2f s              peak %6.1f MB  %s"
              % (x_s, x_peak / MB, "PASS" if xlsx_ok else "FAIL"))
    except (RuntimeError, subprocess.CalledProcessError) as e:
        log(str(e) + (("\n" + e.stderr.decode(errors="replace")) if getattr(e, "stderr", None) else ""))
        return 1
    finally:
        if server:
            server.stop()
        shutil.rmtree(root, ignore_errors=True)
    return 3 if failed_bar else 0


if __name__ == "__main__":
    sys.exit(main())
