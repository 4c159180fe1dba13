#!/usr/bin/env python3
"""Fills a Tabulorix catalog with a large synthetic dictionary, straight into
its SQLite file, for timing the browser's operations.

Usage: gen_catalog.py CATALOG [--models 50] [--tables 1000] [--columns 30] [--wide-table-columns 200]

CATALOG must be a catalog the program has already opened once (so its schema
is current): run `tabulorix-cli projects` with TABULORIX_HOME pointing at the
program folder first. Every model gets one table, T0000_WIDE, with
--wide-table-columns columns (the table page benchmark opens it).
"""
import argparse
import random
import sqlite3
import sys

WORDS = ["客户", "订单", "产品", "库存", "账户", "地址", "发票", "支付", "物流", "员工",
         "部门", "合同", "项目", "任务", "日志", "配置", "权限", "角色", "消息", "评论"]
TYPES = ["VARCHAR2(50)", "NUMBER(10,2)", "NUMBER(12)", "DATE", "CHAR(1)", "VARCHAR2(200)", "CLOB"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("catalog")
    ap.add_argument("--models", type=int, default=50)
    ap.add_argument("--tables", type=int, default=1000)
    ap.add_argument("--columns", type=int, default=30)
    ap.add_argument("--wide-table-columns", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    db = sqlite3.connect(a.catalog)
    db.execute("PRAGMA synchronous=OFF")
    db.execute("PRAGMA journal_mode=MEMORY")
    cur = db.cursor()
    cur.execute("INSERT OR IGNORE INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'BENCH')")
    total_cols = 0
    for m in range(1, a.models + 1):
        mid = "LOCAL_%d" % m
        cur.execute("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PDM_DESC, PDM_VER, PDM_EDIT_DATE, PROJECT_ID, DB_TYPE, LOCAL_DIR) "
                    "VALUES (?,?,?,?,?,?,?,?)",
                    (mid, "model%02d.pdm" % m, "model%02d.pdm" % m, "1.0", "2026-01-01 00:00:00", 1, "ORACLE", "/nonexistent/bench"))
        tables, fields = [], []
        for t in range(a.tables):
            name = "T%04d_WIDE" % t if t == 0 else "T%04d_%s" % (t, rnd.choice(["ORDER", "CUST", "PROD", "STOCK", "PAY"]))
            desc = rnd.choice(WORDS) + rnd.choice(WORDS) + "表%d" % t
            tables.append((mid, name, desc, "备注 %s" % desc))
            ncols = a.wide_table_columns if t == 0 else a.columns
            for c in range(ncols):
                ty = rnd.choice(TYPES)
                fields.append((mid, name, "COL_%03d_%s" % (c, rnd.choice(["ID", "NAME", "CODE", "AMOUNT", "DATE"])),
                               rnd.choice(WORDS) + "字段%d" % c, ty, "", "1" if c == 0 else rnd.choice(["0", "1"]),
                               None, "说明 %d" % c if c % 3 == 0 else None, None, "1" if c == 0 else "0", c + 1,
                               12 if ty.startswith("NUMBER(12") else 0, 0))
        cur.executemany("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO) VALUES (?,?,?,?)", tables)
        cur.executemany("INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,CAN_NULL,"
                        "FIELD_CHECK,FILED_MEMO,F_DEFAULT_VALUE,IS_PKEY,FIELD_ORDER,INT_COUNT,DECIMAL_COUNT) "
                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", fields)
        cur.execute("INSERT INTO PDM_PHYSICALDIAGRAMS VALUES (?, ?, ?)", (mid, "-MAIN", "Main"))
        cur.executemany("INSERT INTO PDM_PDIAGRAMS_TABLE VALUES (?, ?, ?)", [(mid, "-MAIN", t[1]) for t in tables[:100]])
        total_cols += len(fields)
    db.commit()
    db.close()
    print("models=%d tables=%d columns=%d" % (a.models, a.models * a.tables, total_cols), file=sys.stderr)


if __name__ == "__main__":
    main()
