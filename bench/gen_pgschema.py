#!/usr/bin/env python3
"""Write a PostgreSQL schema of many commented tables, for run_dbimport.py.

Usage: python3 bench/gen_pgschema.py [--tables 5000] [--columns 30] [--seed 1] > schema.sql

Each table t00000 … has --columns columns of mixed types (a bigint primary key,
varchar(n), numeric(p,s), integer with a default, timestamp, text, boolean,
date), a Chinese and English comment on the table and on every column, all in
one transaction. The output is deterministic for a given seed.
"""

import argparse
import random
import sys

TYPES = [
    ("varchar({n})", lambda r: {"n": r.choice([20, 32, 64, 100, 255, 500])}),
    ("numeric({p},{s})", lambda r: {"p": r.choice([10, 12, 18]), "s": r.choice([0, 2, 4])}),
    ("integer DEFAULT {d}", lambda r: {"d": r.randint(0, 9)}),
    ("timestamp without time zone", lambda r: {}),
    ("text", lambda r: {}),
    ("boolean NOT NULL DEFAULT false", lambda r: {}),
    ("date", lambda r: {}),
    ("char({n}) DEFAULT '0'", lambda r: {"n": r.choice([1, 2])}),
]
WORDS = ["用户", "部门", "订单", "金额", "状态", "备注", "创建时间", "更新者", "编号", "名称", "类型", "数量"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tables", type=int, default=5000)
    ap.add_argument("--columns", type=int, default=30)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    if a.tables < 1 or a.columns < 2:
        ap.error("need at least one table and two columns")
    r = random.Random(a.seed)
    out = sys.stdout
    out.write("BEGIN;\n")
    for t in range(a.tables):
        name = "t%05d" % t
        cols = ["  id bigint PRIMARY KEY"]
        comments = []
        for c in range(1, a.columns):
            tmpl, params = r.choice(TYPES)
            col = "c%02d_%s" % (c, r.choice(["code", "name", "amount", "state", "note", "time"]))
            cols.append("  %s %s" % (col, tmpl.format(**params(r))))
            comments.append("COMMENT ON COLUMN %s.%s IS '%s%s column %d';\n" % (name, col, r.choice(WORDS), r.choice(WORDS), c))
        out.write("CREATE TABLE %s (\n%s\n);\n" % (name, ",\n".join(cols)))
        out.write("COMMENT ON TABLE %s IS '%s表 %d (%s table)';\n" % (name, r.choice(WORDS), t, name))
        out.write("COMMENT ON COLUMN %s.id IS '主键';\n" % name)
        out.writelines(comments)
    out.write("COMMIT;\n")


if __name__ == "__main__":
    main()
