#!/usr/bin/env python3
"""Times the browser's operations on a large synthetic catalog.

Usage: python3 bench/run_browser.py [--models 50] [--tables 1000] [--columns 30] [--runs 7] [--bin-dir build/bin]

Makes a fresh program folder in a temporary directory, lets tabulorix-cli make
its catalog, fills it with gen_catalog.py (by default 50 models x 1,000 tables
x 30 columns, 1.5 million columns), then runs build/bench/bench_browser, which
prints the median of each operation and the bar it must meet: a model's table
list and a table page within 100 ms, a column search within 300 ms, the export
of one model of 1,000 tables within 1 s.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--models", type=int, default=50)
    ap.add_argument("--tables", type=int, default=1000)
    ap.add_argument("--columns", type=int, default=30)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"))
    a = ap.parse_args()
    bench = os.path.join(os.path.dirname(a.bin_dir), "bench", "bench_browser")
    cli = os.path.join(a.bin_dir, "tabulorix-cli")
    for exe in (bench, cli):
        if not os.path.exists(exe):
            sys.exit("missing %s: build first (./build.sh build)" % exe)
    with tempfile.TemporaryDirectory(prefix="tabulorix-bench-") as tmp:
        prog = os.path.join(tmp, "prog")
        os.makedirs(prog)
        shutil.copy(os.path.join(a.bin_dir, "db1.txt"), prog)
        shutil.copytree(os.path.join(a.bin_dir, "cfg"), os.path.join(prog, "cfg"))
        env = dict(os.environ, TABULORIX_HOME=prog, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   TMPDIR=tmp, QT_QPA_PLATFORM="offscreen")
        subprocess.run([cli, "projects"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_catalog.py"), os.path.join(prog, "dbinfo.mdb"),
                        "--models", str(a.models), "--tables", str(a.tables), "--columns", str(a.columns)],
                       env=env, check=True)
        model = "LOCAL_%d" % max(1, a.models // 2)
        r = subprocess.run([bench, "--runs", str(a.runs), "--model", model], env=env)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
