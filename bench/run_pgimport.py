#!/usr/bin/env python3
"""Times the import of one model file into a catalog kept in PostgreSQL against
the import of the same file into the SQLite catalog.

Usage: python3 bench/run_pgimport.py [--columns 150000] [--runs 5] [--bin-dir build/bin]

Writes the model with gen_pdm.py (30 columns a table), starts a PostgreSQL
server of its own (Unix socket only, the server's default durability:
fsync and synchronous commit on), then runs tabulorix-cli import in turns:
into a fresh SQLite catalog, into a fresh PostgreSQL database (made before
each run, not timed). Prints the median of each, the median of the ratios of
the pairs, and the bar: PostgreSQL within 1.5 times SQLite; then the median
of the first search after the import into PostgreSQL, which writes the
model's search entries there.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from run_dbimport import BenchServer, pg_bin  # noqa: E402


def fresh_program(work, bin_dir):
    prog = os.path.join(work, "prog")
    shutil.rmtree(prog, ignore_errors=True)
    os.makedirs(prog)
    shutil.copy(os.path.join(bin_dir, "db1.txt"), prog)
    shutil.copytree(os.path.join(bin_dir, "cfg"), os.path.join(prog, "cfg"))
    return prog


def timed_import(cli, model, env):
    start = time.perf_counter()
    r = subprocess.run([cli, "import", "--project", "BENCH", "--yes", model], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit("import failed: %s" % r.stderr.decode(errors="replace"))
    return took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--columns", type=int, default=150000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"))
    a = ap.parse_args()
    cli = os.path.join(a.bin_dir, "tabulorix-cli")
    if not os.path.exists(cli):
        sys.exit("missing %s: build first (./build.sh build)" % cli)
    with tempfile.TemporaryDirectory(prefix="tabulorix-bench-") as work:
        os.chmod(work, 0o755)
        model = os.path.join(work, "model.pdm")
        subprocess.run([sys.executable, os.path.join(HERE, "gen_pdm.py"), "--tables", str(max(1, a.columns // 30)),
                        "--columns-per-table", "30", "--out", model], check=True, stdout=subprocess.DEVNULL)
        with BenchServer(work, pg_bin(), 0, 0, settings=()) as pg:
            url = "postgresql://postgres@/catalog?host=%s" % pg.sock
            sqlite_s, pg_s, ratios, first_search = [], [], [], []
            for _ in range(a.runs + 1):  # the first pair warms the caches and is not counted
                prog = fresh_program(work, a.bin_dir)
                env = dict(os.environ, TABULORIX_HOME=prog, XDG_CONFIG_HOME=os.path.join(work, "config"),
                           QT_QPA_PLATFORM="offscreen")
                env.pop("TABULORIX_CATALOG", None)
                s = timed_import(cli, model, env)
                subprocess.run(pg.psql + ["-d", "postgres", "-c", "DROP DATABASE IF EXISTS catalog", "-c",
                                          "CREATE DATABASE catalog"], check=True, env=pg.env)
                # The catalog's tables are made by the first connection, before the timed run.
                env_pg = dict(env, TABULORIX_CATALOG=url)
                subprocess.run([cli, "catalog", "info"], env=env_pg, check=True, stdout=subprocess.DEVNULL)
                p = timed_import(cli, model, env_pg)
                # The first search writes the model's search entries, then searches.
                start = time.perf_counter()
                subprocess.run([cli, "search", "--columns", "ZZZZ"], env=env_pg, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                first_search.append(time.perf_counter() - start)
                sqlite_s.append(s)
                pg_s.append(p)
                ratios.append(p / s)
            sqlite_s, pg_s, ratios, first_search = sqlite_s[1:], pg_s[1:], ratios[1:], first_search[1:]
    ratio = statistics.median(ratios)
    print("model: %d columns; %d pairs, medians" % (a.columns, a.runs))
    print("import into SQLite       %.3f s" % statistics.median(sqlite_s))
    print("import into PostgreSQL   %.3f s" % statistics.median(pg_s))
    print("ratio PostgreSQL/SQLite  %.2f   bar 1.50   %s" % (ratio, "PASS" if ratio <= 1.5 else "FAIL"))
    print("then the first search in PostgreSQL, which writes the model's search entries: %.3f s"
          % statistics.median(first_search))
    return 0 if ratio <= 1.5 else 1


if __name__ == "__main__":
    sys.exit(main())
