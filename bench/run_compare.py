#!/usr/bin/env python3
"""Time comparing a large dictionary with its PostgreSQL database against pg_dump.

Usage (from anywhere; paths are found from this file's location):
    python3 bench/run_compare.py [--tables 1000] [--columns 30] [--runs 5]
                                 [--build-dir build] [--check]

The runner starts a PostgreSQL server of its own as run_dbimport.py does (a
fresh temporary folder, a Unix socket, no TCP port), loads a schema written by
gen_pgschema.py (1,000 tables x 30 columns by default) into a database
"bench", makes a program folder with a data source "bench" for it and a model
taken from the database itself (build/bench/bench_dbimport --import; not
timed), and then runs, alternating, --runs times each:
  floor:    pg_dump --schema-only -f /dev/null (the same database, same socket)
  compare:  tabulorix-cli compare --source bench --model ID --sql --drop
            --format text (every table of the model; the dictionary as the
            standard), which must find no difference (exit status 0)
Every time is the wall time of the whole process. It prints the medians and
the ratio compare/pg_dump against the bar of 1.0.

Exit status: 0 done; 1 when the server, the load or a run fails; 3 with
--check when the bar is missed.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_dbimport import BENCH, REPO, BenchServer, pg_bin, timed  # noqa: E402



def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tables", type=int, default=1000)
    ap.add_argument("--columns", type=int, default=30)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    if a.runs < 1:
        ap.error("--runs must be at least 1")
    driver = os.path.join(a.build_dir, "bench", "bench_dbimport")
    cli = os.path.join(a.build_dir, "bin", "tabulorix-cli")
    template = os.path.join(a.build_dir, "bin", "db1.txt")
    for f in (driver, cli, template):
        if not os.path.exists(f):
            sys.exit("%s is missing: build first (cmake --build %s --target bench_dbimport tabulorix-cli catalog_template)"
                     % (f, a.build_dir))
    bindir = pg_bin()

    work = tempfile.mkdtemp(prefix="tabulorix-cmpbench-")
    os.chmod(work, 0o711)
    try:
        with BenchServer(work, bindir, a.tables, a.columns) as pg:
            sock, psql, env = pg.sock, pg.psql, pg.env

            # A program folder of its own: the data source, and the model read from the database.
            home = os.path.join(work, "home")
            os.mkdir(home, 0o700)
            shutil.copyfile(template, os.path.join(home, "db1.txt"))
            cfg = os.path.join(a.build_dir, "bin", "cfg")
            if os.path.isdir(cfg):
                shutil.copytree(cfg, os.path.join(home, "cfg"))
            cli_env = dict(env, TABULORIX_HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"), TMPDIR=work)
            cli_env.pop("DISPLAY", None)
            cli_env.pop("WAYLAND_DISPLAY", None)
            conn = "postgresql://postgres@/bench?host=" + sock
            subprocess.run([cli, "source", "add", "bench", "--type", "POSTGRESQL", "--conn", conn], check=True,
                           env=cli_env, stdout=subprocess.DEVNULL)
            _, out = timed([driver, "--conn", conn, "--type", "POSTGRESQL", "--import", os.path.join(home, "dbinfo.mdb")])
            model = out.split()[0]

            floor_cmd = [os.path.join(bindir, "pg_dump"), "--schema-only", "-h", sock, "-U", "postgres", "-d", "bench",
                         "-f", os.devnull]
            compare_cmd = [cli, "compare", "--source", "bench", "--model", model, "--sql", "--drop", "--format", "text"]
            times = {"pg_dump": [], "compare": []}
            for _ in range(a.runs):
                times["pg_dump"].append(timed(floor_cmd)[0])
                t, out = timed(compare_cmd, env=cli_env)
                if out:
                    sys.exit("the comparison found differences:\n" + out[:2000])
                times["compare"].append(t)

            med = {k: statistics.median(v) for k, v in times.items()}
            ratio = med["compare"] / med["pg_dump"]
            ok = ratio <= 1.0
            print("%d tables x %d columns, %d runs, medians (wall time of the whole process):" % (a.tables, a.columns, a.runs))
            print("  pg_dump --schema-only  %7.3f s" % med["pg_dump"])
            print("  compare all tables     %7.3f s   ratio %.2f x pg_dump, bar <= 1.0  %s"
                  % (med["compare"], ratio, "PASS" if ok else "FAIL"))
            if a.check and not ok:
                return 3
            return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
