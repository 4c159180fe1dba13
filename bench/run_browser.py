#!/usr/bin/env python3
"""Times the browser's operations on a large synthetic catalog.

Usage: python3 bench/run_browser.py [--models 50] [--tables 1000] [--columns 30] [--runs 7]
                                    [--scaling 5,50,167 | --scaling none] [--postgresql] [--bin-dir build/bin]

Makes a fresh program folder in a temporary directory, lets tabulorix-cli make
its catalog, fills it with gen_catalog.py (by default 50 models x 1,000 tables
x 30 columns, 1.5 million columns), then:
  - builds the search index of the filled catalog (its rows were written
    straight into the file, as by another program, so the first search of
    tabulorix-cli indexes them) and prints how long that took;
  - runs build/bench/bench_browser, which prints the first run and the median
    of each search and the median of the other operations, each with its bar;
  - times whole tabulorix-cli processes: a column search and the export of
    one model, medians of --runs.
Then, for the search's growth with the catalog, it makes catalogs of each
--scaling number of models (default 5, 50 and 167: 150k, 1.5M and 5M
columns) and prints the searches on each.

With --postgresql the same is timed on a catalog kept in PostgreSQL: the
filled catalog is copied by "tabulorix-cli catalog migrate" into a server of
the bench's own (default durability; the copy's time, its search entries
included, is printed), vacuumed, and the operations run there. The growth is
then not timed.

Bars: searches of 3 characters or more within 20 ms, first run included; a
model's table list within 100 ms; the table page of 200 columns shown in its
tab within 30 ms; the export of one model of 1,000 tables within 0.3 s in the
program and 0.5 s through the command line.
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


def make_catalog(tmp, bin_dir, models, tables, columns):
    """A program folder with a filled catalog; returns the environment to run in."""
    prog = os.path.join(tmp, "prog")
    os.makedirs(prog)
    shutil.copy(os.path.join(bin_dir, "db1.txt"), prog)
    shutil.copytree(os.path.join(bin_dir, "cfg"), os.path.join(prog, "cfg"))
    env = dict(os.environ, TABULORIX_HOME=prog, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
               TMPDIR=tmp, QT_QPA_PLATFORM="offscreen")
    cli = os.path.join(bin_dir, "tabulorix-cli")
    subprocess.run([cli, "projects"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(HERE, "gen_catalog.py"), os.path.join(prog, "dbinfo.mdb"),
                    "--models", str(models), "--tables", str(tables), "--columns", str(columns)],
                   env=env, check=True, stderr=subprocess.DEVNULL)
    # The rows went straight into the file: the first search indexes them.
    start = time.perf_counter()
    subprocess.run([cli, "search", "--columns", "ZZZZ"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return env, time.perf_counter() - start


def median_seconds(cmd, env, runs):
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:])  # the first run warms the file cache


def row(what, seconds, bar):
    verdict = "" if bar is None else ("PASS" if seconds <= bar else "FAIL")
    print("%-38s %9.3f s    bar %6s s    %s" % (what, seconds, "" if bar is None else "%.1f" % bar, verdict))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--models", type=int, default=50)
    ap.add_argument("--tables", type=int, default=1000)
    ap.add_argument("--columns", type=int, default=30)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--scaling", default="5,50,167", help="numbers of models for the search's growth, or 'none'")
    ap.add_argument("--postgresql", action="store_true", help="time the catalog copied into PostgreSQL")
    ap.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"))
    a = ap.parse_args()
    if a.postgresql:
        return on_postgresql(a)
    bench = os.path.join(os.path.dirname(a.bin_dir), "bench", "bench_browser")
    cli = os.path.join(a.bin_dir, "tabulorix-cli")
    for exe in (bench, cli):
        if not os.path.exists(exe):
            sys.exit("missing %s: build first (./build.sh build)" % exe)
    model = "LOCAL_%d" % max(1, a.models // 2)
    status = 0
    with tempfile.TemporaryDirectory(prefix="tabulorix-bench-") as tmp:
        env, indexing = make_catalog(tmp, a.bin_dir, a.models, a.tables, a.columns)
        sys.stdout.flush()
        status |= subprocess.run([bench, "--runs", str(a.runs), "--model", model], env=env).returncode
        print()
        print("whole processes of tabulorix-cli, medians of %d:" % a.runs)
        row("search index of the filled catalog", indexing, None)
        row("column search, some hits", median_seconds([cli, "search", "--columns", "COL_007_AMOUNT"], env, a.runs), None)
        out = os.path.join(tmp, "m.html")
        row("export of one model (html)", median_seconds([cli, "export", "html", "--model", model, "--out", out], env, a.runs), 0.5)
    if a.scaling != "none":
        print()
        print("search as the catalog grows (%d tables of %d columns a model; the bars above are set for" % (a.tables, a.columns))
        print("the %d-model catalog, these figures show the growth: the \"some hits\" term finds more tables" % a.models)
        print("as the catalog grows, and its time follows the number found):")
        for models in [int(m) for m in a.scaling.split(",")]:
            with tempfile.TemporaryDirectory(prefix="tabulorix-bench-") as tmp:
                env, indexing = make_catalog(tmp, a.bin_dir, models, a.tables, a.columns)
                print("-- %d models, %d columns; index built in %.1f s" % (models, models * (a.tables * a.columns + 200 - a.columns), indexing))
                sys.stdout.flush()
                bars = [] if models == a.models else ["--no-bars"]
                status |= subprocess.run([bench, "--runs", str(a.runs), "--only", "search"] + bars, env=env).returncode
    return status


def on_postgresql(a):
    sys.path.insert(0, HERE)
    from run_dbimport import BenchServer, pg_bin  # noqa: E402
    bench = os.path.join(os.path.dirname(a.bin_dir), "bench", "bench_browser")
    cli = os.path.join(a.bin_dir, "tabulorix-cli")
    model = "LOCAL_%d" % max(1, a.models // 2)
    with tempfile.TemporaryDirectory(prefix="tabulorix-bench-") as tmp:
        os.chmod(tmp, 0o755)
        env, _ = make_catalog(tmp, a.bin_dir, a.models, a.tables, a.columns)
        with BenchServer(tmp, pg_bin(), 0, 0, settings=()) as pg:
            url = "postgresql://postgres@/bench?host=%s" % pg.sock
            start = time.perf_counter()
            subprocess.run([cli, "catalog", "migrate", "--to", url], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            copied = time.perf_counter() - start
            # The server's own upkeep of the rows just loaded (autovacuum) would
            # otherwise run during the timings.
            subprocess.run(pg.psql + ["-d", "bench", "-c", "VACUUM ANALYZE"], check=True, env=pg.env)
            env = dict(env, TABULORIX_CATALOG=url)
            print("catalog in PostgreSQL: copied with its search entries in %.1f s" % copied)
            sys.stdout.flush()
            status = subprocess.run([bench, "--runs", str(a.runs), "--model", model], env=env).returncode
            print()
            print("whole processes of tabulorix-cli, medians of %d:" % a.runs)
            row("column search, some hits", median_seconds([cli, "search", "--columns", "COL_007_AMOUNT"], env, a.runs), None)
            row("column search, no hit", median_seconds([cli, "search", "--columns", "ZZZZ"], env, a.runs), None)
            out = os.path.join(tmp, "m.html")
            row("export of one model (html)", median_seconds([cli, "export", "html", "--model", model, "--out", out], env, a.runs), 0.5)
    return status


if __name__ == "__main__":
    sys.exit(main())
