#!/usr/bin/env python3
"""Writes what the command-line front end produces for a set of model files,
so that two builds can be compared byte for byte.

Usage: python3 bench/dump_corpus.py --corpus DIR --out DIR [--bin-dir build/bin]

Imports every .pdm file of the corpus folder into one project of a fresh
program folder, then writes for every model: the HTML and .doc exports, the
wiki text of each table, the CREATE TABLE scripts (the model's own dialect and
each named dialect, with --drop and a tablespace) and both comment scripts;
and for the whole catalog: the project list, table and column searches (in
the catalog, in one project and in each model) and the change check. Every
output goes to its own file under --out, with the exit status and stderr.
Compare two runs with "diff -r".
"""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SEARCH_TERMS = ["id", "name", "user", "_", "%", "date", "编号", "名称", "code"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"))
    a = ap.parse_args()
    cli = os.path.join(os.path.abspath(a.bin_dir), "tabulorix-cli")
    out_dir = os.path.abspath(a.out)
    os.makedirs(out_dir, exist_ok=True)
    files = sorted(os.path.join(a.corpus, f) for f in os.listdir(a.corpus) if f.lower().endswith(".pdm"))
    with tempfile.TemporaryDirectory(prefix="tabulorix-dump-") as tmp:
        prog = os.path.join(tmp, "prog")
        os.makedirs(prog)
        shutil.copy(os.path.join(a.bin_dir, "db1.txt"), prog)
        shutil.copytree(os.path.join(a.bin_dir, "cfg"), os.path.join(prog, "cfg"))
        env = dict(os.environ, TABULORIX_HOME=prog, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   TMPDIR=tmp, QT_QPA_PLATFORM="offscreen")
        work = os.path.join(tmp, "files")
        os.makedirs(work)

        def run(name, args, out_file=None):
            r = subprocess.run([cli] + args, env=env, capture_output=True)
            with open(os.path.join(out_dir, name + ".out"), "wb") as f:
                f.write(b"exit %d\n--- stdout\n" % r.returncode + r.stdout.replace(tmp.encode(), b"TMP")
                        + b"\n--- stderr\n" + r.stderr.replace(tmp.encode(), b"TMP"))
            if out_file:
                if os.path.exists(out_file):
                    shutil.move(out_file, os.path.join(out_dir, name + ".file"))

        run("import", ["import", "--project", "corpus"] + files)
        run("import-again", ["import", "--project", "corpus"] + files[:3])
        run("import-yes", ["import", "--project", "corpus", "--yes"] + files[:3])
        run("projects", ["projects"])
        run("check", ["check"])
        con = sqlite3.connect(os.path.join(prog, "dbinfo.mdb"))
        models = [str(r[0]) for r in con.execute("SELECT PDM_ID FROM PDM_INFO ORDER BY PDM_ID")]
        projects = [str(r[0]) for r in con.execute("SELECT PROJECT_ID FROM PROJECT_INFO ORDER BY PROJECT_ID")]
        for term in SEARCH_TERMS:
            for cols in ([], ["--columns"]):
                tag = "search-%s%s" % (term.encode().hex(), "-cols" if cols else "")
                run(tag, ["search"] + cols + [term])
                for p in projects:
                    run(tag + "-p" + p, ["search"] + cols + ["--project", p, term])
                for m in models:
                    run(tag + "-m" + m, ["search"] + cols + ["--model", m, term])
        for m in models:
            tables = [r[0] for r in con.execute("SELECT TABLE_NAME FROM TABLE_INFO WHERE PDM_ID=? ORDER BY TABLE_NAME", (m,))]
            for kind in ("html", "doc"):
                target = os.path.join(work, "m." + kind)
                run("m%s-export-%s" % (m, kind), ["export", kind, "--model", m, "--out", target], target)
            for i, t in enumerate(tables):
                run("m%s-wiki-%d" % (m, i), ["export", "wiki", "--model", m, "--table", t])
            run("m%s-create" % m, ["sql", "create-table", "--model", m])
            for d in ("oracle", "mysql", "sqlserver"):
                run("m%s-create-%s" % (m, d), ["sql", "create-table", "--model", m, "--dialect", d, "--drop",
                                               "--tablespace", "TS"])
            run("m%s-create-nocomments" % m, ["sql", "create-table", "--model", m, "--dialect", "oracle",
                                              "--no-table-comments", "--no-column-comments"])
            run("m%s-comments-tables" % m, ["sql", "comments", "--model", m, "--tables"])
            run("m%s-comments-columns" % m, ["sql", "comments", "--model", m, "--columns"])
            if tables:
                run("m%s-create-first" % m, ["sql", "create-table", "--model", m, tables[0]])
        run("model-missing", ["export", "html", "--model", "999999", "--out", os.path.join(work, "x.html")])
        run("table-missing", ["export", "wiki", "--model", models[0], "--table", "NO SUCH TABLE"])
        con.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
