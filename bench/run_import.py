#!/usr/bin/env python3
"""Time the import of large PowerDesigner models against the XML floor.

Usage (from anywhere; paths are found from this file's location):
    python3 bench/run_import.py [--sizes 10k,50k] [--runs 3]
                                [--columns-per-table 30] [--packages 10]
                                [--diagrams 11] [--seed 1] [--keep] [--check]
                                [--bin-dir build/bin] [--import-cmd "CMD ..."]

For each size (a number of columns; default 10k,25k,50k,100k,150k,200k,400k
at 30 columns per table) the runner writes a model with bench/gen_pdm.py into
bench/out/ (reused when a file made with the same parameters and the same
generator is already there), then runs, alternating, --runs times each:
  floor:  xmllint --stream --noout FILE
  import: build/bin/tabulorix-cli import --project BENCH --yes FILE
Each import runs against a fresh temporary program folder (TABULORIX_HOME)
holding copies of build/bin/db1.txt and build/bin/cfg/, with XDG_CONFIG_HOME
and TMPDIR pointed at temporary folders too, so no run sees another's catalog
or touches the user's files.

Each command runs under bench/child_peak.py, a small wrapper that forks it,
takes the wall time with time.perf_counter() from the fork to the end of
os.wait4(), and reports the ru_maxrss os.wait4() returns for that one child
(not the running maximum over all children of getrusage(RUSAGE_CHILDREN), nor
the runner's own size, which Linux would count in a child it started itself).

Output: one row per size with the medians, the ratio import/xmllint, the
import's peak memory (largest over the runs) and the bar:
  PASS when peak < 100 MB + file size and ratio <= 1.0 (<= 1.5 below 100k
  columns, where the program's start-up weighs), else FAIL.
MB means 10^6 bytes throughout. Then a scaling line: median seconds per 10k
columns for each size; when the import grows linearly the figures stay
roughly constant.

--import-cmd replaces the import command for a dry run of the runner itself,
e.g. --import-cmd "xmllint --noout"; the model file is appended, or put where
{file} appears. Without --keep the generated models are deleted at the end.

After the first import of each size, the tables and columns it reports
("... N tables  M columns  FILE") are compared with the generator's counts.

Exit status: 0 done; 1 when generating, the floor or the import fails (its
stderr is printed) or the import's counts differ from the generator's; 2 on a
usage error; 3 with --check when a size misses the bar.
"""

import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
OUT = os.path.join(BENCH, "out")
GENERATOR = os.path.join(BENCH, "gen_pdm.py")
WRAPPER = os.path.join(BENCH, "child_peak.py")
DEFAULT_SIZES = "10k,25k,50k,100k,150k,200k,400k"
MB = 1_000_000


class BenchError(Exception):
    pass


def parse_size(text):
    t = text.strip().lower()
    factor = 1
    if t.endswith("k"):
        factor, t = 1000, t[:-1]
    elif t.endswith("m"):
        factor, t = 1_000_000, t[:-1]
    try:
        value = int(round(float(t) * factor))
    except ValueError:
        raise argparse.ArgumentTypeError("not a size: %r" % text)
    if value < 1:
        raise argparse.ArgumentTypeError("size must be positive: %r" % text)
    return value


def parse_sizes(text):
    return [parse_size(s) for s in text.split(",") if s.strip()]


def label(columns):
    if columns % 1000 == 0:
        return "%dk" % (columns // 1000)
    return str(columns)


def file_sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def ensure_model(size, args, generator_sha):
    """Write the model for a size into bench/out/, or reuse a matching one."""
    tables = max(1, round(size / args.columns_per_table))
    params = {"tables": tables, "columns_per_table": args.columns_per_table,
              "packages": args.packages, "diagrams": args.diagrams, "seed": args.seed,
              "generator_sha256": generator_sha}
    stem = "model-%s-%dcpt-%dp-%dd-s%d" % (label(size), args.columns_per_table,
                                           args.packages, args.diagrams, args.seed)
    path = os.path.join(OUT, stem + ".pdm")
    meta_path = os.path.join(OUT, stem + ".json")
    if os.path.exists(path) and os.path.exists(meta_path):
        try:
            with open(meta_path, encoding="utf-8") as f:
                meta = json.load(f)
        except (OSError, ValueError):
            meta = {}
        if meta.get("params") == params and meta.get("bytes") == os.path.getsize(path):
            log("  reusing %s" % os.path.relpath(path, REPO))
            return path, meta_path, meta["expected"]
    os.makedirs(OUT, exist_ok=True)
    cmd = [sys.executable, GENERATOR, "--tables", str(tables),
           "--columns-per-table", str(args.columns_per_table),
           "--packages", str(args.packages), "--diagrams", str(args.diagrams),
           "--seed", str(args.seed), "--out", path]
    log("  generating %s" % os.path.relpath(path, REPO))
    started = time.perf_counter()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise BenchError("generator failed (exit %d):\n%s" % (proc.returncode, proc.stderr))
    expected = None
    for line in proc.stderr.splitlines():
        if line.startswith("expected:"):
            expected = dict((k, int(v)) for k, v in
                            (item.split("=") for item in line.split()[1:]))
    if expected is None:
        raise BenchError("generator printed no expected counts:\n%s" % proc.stderr)
    log("  generated in %.1f s: %s" % (time.perf_counter() - started,
                                        " ".join("%s=%d" % kv for kv in expected.items())))
    with open(meta_path, "w", encoding="utf-8") as f:
        json.dump({"params": params, "bytes": os.path.getsize(path),
                   "expected": expected}, f, indent=1)
    return path, meta_path, expected


def run_measured(cmd, env=None, cwd=None):
    """Run cmd through bench/child_peak.py.

    Returns (seconds, peak KiB of the command alone, exit code, stdout, stderr).
    """
    with tempfile.TemporaryDirectory(prefix="tabulorix-bench-run-") as scratch:
        report = os.path.join(scratch, "report")
        out_path = os.path.join(scratch, "stdout")
        err_path = os.path.join(scratch, "stderr")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            proc = subprocess.run([sys.executable, "-S", "-I", WRAPPER, report] + cmd,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  env=env, cwd=cwd)
        with open(out_path, "rb") as f:
            stdout = f.read().decode("utf-8", "replace")
        with open(err_path, "rb") as f:
            stderr = f.read().decode("utf-8", "replace")
        try:
            with open(report, encoding="ascii") as f:
                code, seconds, peak = f.read().split()
        except (OSError, ValueError):
            raise BenchError("no measurement from %s (exit %d):\n%s"
                             % (" ".join(cmd), proc.returncode, stderr))
        return float(seconds), int(peak), int(code), stdout, stderr


def prepare_program_folder(bin_dir, need_files):
    """A fresh program folder plus config and temp folders; returns (root, env)."""
    root = tempfile.mkdtemp(prefix="tabulorix-bench-")
    home = os.path.join(root, "home")
    os.mkdir(home)
    for sub in ("xdg-config", "tmp"):
        os.mkdir(os.path.join(root, sub))
    db = os.path.join(bin_dir, "db1.txt")
    cfg = os.path.join(bin_dir, "cfg")
    if os.path.isfile(db):
        shutil.copy2(db, home)
    elif need_files:
        shutil.rmtree(root)
        raise BenchError("missing %s (build the program first)" % db)
    if os.path.isdir(cfg):
        shutil.copytree(cfg, os.path.join(home, "cfg"))
    elif need_files:
        shutil.rmtree(root)
        raise BenchError("missing %s (build the program first)" % cfg)
    env = dict(os.environ)
    env["TABULORIX_HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(root, "xdg-config")
    env["TMPDIR"] = os.path.join(root, "tmp")
    env["QT_QPA_PLATFORM"] = "offscreen"
    return root, env


def with_file(template, path):
    if any("{file}" in t for t in template):
        return [t.replace("{file}", path) for t in template]
    return template + [path]


def log(text):
    print(text, file=sys.stderr, flush=True)


def check_counts(output, path, expected):
    """Compare the import's "N tables  M columns  FILE" line with the generator's
    counts; a difference is a failure. Output of another shape is only noted."""
    for line in output.splitlines():
        if path not in line:
            continue
        tables = re.search(r"(\d+) tables", line)
        columns = re.search(r"(\d+) columns", line)
        if tables and columns:
            got = (int(tables.group(1)), int(columns.group(1)))
            want = (expected["tables"], expected["columns"])
            if got != want:
                raise BenchError("import read %d tables, %d columns from %s; the "
                                 "generator wrote %d tables, %d columns"
                                 % (got + (path,) + want))
            log("  import counts match the generator: %d tables, %d columns" % got)
            return
    log("  import output has no table and column counts for the file; not compared")


def bench_size(size, args, generator_sha, import_template, floor_template, made):
    path, meta_path, expected = ensure_model(size, args, generator_sha)
    made.extend([path, meta_path])
    file_bytes = os.path.getsize(path)
    floor_times, import_times, import_peaks, floor_peaks = [], [], [], []
    for run in range(args.runs):
        seconds, peak, rc, _, err = run_measured(with_file(floor_template, path))
        if rc != 0:
            raise BenchError("floor failed on %s (exit %d):\n%s" % (path, rc, err))
        floor_times.append(seconds)
        floor_peaks.append(peak)

        root, env = prepare_program_folder(args.bin_dir, args.import_cmd is None)
        try:
            seconds, peak, rc, out, err = run_measured(with_file(import_template, path),
                                                       env=env, cwd=root)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        if rc != 0:
            raise BenchError("import failed on %s (exit %d):\n%s%s"
                             % (path, rc, err, out))
        import_times.append(seconds)
        import_peaks.append(peak)
        log("  run %d/%d: xmllint %.3f s (peak %.1f MB), import %.3f s (peak %.1f MB)"
            % (run + 1, args.runs, floor_times[-1], floor_peaks[-1] * 1024 / MB,
               seconds, peak * 1024 / MB))
        if run == 0:
            check_counts(out, path, expected)
    floor_median = statistics.median(floor_times)
    import_median = statistics.median(import_times)
    peak_mb = max(import_peaks) * 1024 / MB
    file_mb = file_bytes / MB
    ratio = import_median / floor_median if floor_median > 0 else float("inf")
    passed = peak_mb < 100 + file_mb and ratio <= (1.0 if size >= 100000 else 1.5)
    return {"size": size, "columns": expected["columns"], "tables": expected["tables"],
            "file_mb": file_mb, "floor": floor_median, "import": import_median,
            "ratio": ratio, "peak_mb": peak_mb,
            "floor_peak_mb": max(floor_peaks) * 1024 / MB, "pass": passed}


def print_report(rows, args, import_template, floor_template):
    print()
    print("floor:  %s FILE" % " ".join(shlex.quote(t) for t in floor_template))
    shown = [os.path.relpath(t, REPO) if os.path.isabs(t) and t.startswith(REPO + os.sep)
             else t for t in import_template]
    print("import: %s%s" % (" ".join(shlex.quote(t) for t in shown),
                            "" if any("{file}" in t for t in import_template) else " FILE"))
    print("runs per size: %d, medians; peak = largest ru_maxrss of the import runs; "
          "MB = 10^6 bytes" % args.runs)
    print("bar: import peak < 100 MB + file MB and import/xmllint <= 1.0 (<= 1.5 below 100k columns)")
    print()
    header = ("%9s %8s %9s %9s %10s %8s %9s %8s  %s"
              % ("columns", "tables", "file MB", "xmllint s", "import s", "ratio",
                 "peak MB", "limit MB", "bar"))
    print(header)
    print("-" * len(header))
    for r in rows:
        print("%9d %8d %9.1f %9.3f %10.3f %8.2f %9.1f %8.1f  %s"
              % (r["columns"], r["tables"], r["file_mb"], r["floor"], r["import"],
                 r["ratio"], r["peak_mb"], 100 + r["file_mb"],
                 "PASS" if r["pass"] else "FAIL"))
    print()
    print("scaling, median s per 10k columns (constant = linear):")
    print("  import:  " + "  ".join("%s %.3f" % (label(r["size"]),
                                                 r["import"] * 10000 / r["columns"])
                                    for r in rows))
    print("  xmllint: " + "  ".join("%s %.3f" % (label(r["size"]),
                                                 r["floor"] * 10000 / r["columns"])
                                    for r in rows))


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Time the model import against xmllint --stream on generated models.")
    parser.add_argument("--sizes", type=parse_sizes, default=parse_sizes(DEFAULT_SIZES),
                        help="comma-separated column counts, k/M suffixes allowed "
                             "(default %s)" % DEFAULT_SIZES)
    parser.add_argument("--runs", type=int, default=3, help="runs per command and size (>= 3)")
    parser.add_argument("--columns-per-table", type=int, default=30)
    parser.add_argument("--packages", type=int, default=10)
    parser.add_argument("--diagrams", type=int, default=11)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true",
                        help="leave the generated models in bench/out/")
    parser.add_argument("--check", action="store_true",
                        help="exit 3 when a size misses the bar")
    parser.add_argument("--bin-dir", default=os.path.join(REPO, "build", "bin"),
                        help="folder of tabulorix-cli, db1.txt and cfg/ (default build/bin)")
    parser.add_argument("--import-cmd", default=None,
                        help="replace the import command (dry run of the runner)")
    args = parser.parse_args(argv)
    if args.runs < 3:
        parser.error("--runs must be at least 3")
    if not args.sizes:
        parser.error("--sizes is empty")
    if args.columns_per_table < 1 or args.packages < 0 or args.diagrams < args.packages + 1:
        parser.error("need --columns-per-table >= 1, --packages >= 0 and "
                     "--diagrams >= packages + 1")
    args.bin_dir = os.path.abspath(args.bin_dir)

    if shutil.which("xmllint") is None:
        log("xmllint not found (Debian package libxml2-utils)")
        return 1
    floor_template = ["xmllint", "--stream", "--noout"]
    if args.import_cmd is None:
        cli = os.path.join(args.bin_dir, "tabulorix-cli")
        if not os.access(cli, os.X_OK):
            log("missing %s (build the program first)" % cli)
            return 1
        import_template = [cli, "import", "--project", "BENCH", "--yes"]
    else:
        import_template = shlex.split(args.import_cmd)
        if not import_template:
            parser.error("--import-cmd is empty")

    generator_sha = file_sha256(GENERATOR)
    rows, made = [], []
    status = 0
    try:
        for size in args.sizes:
            log("size %s columns:" % label(size))
            rows.append(bench_size(size, args, generator_sha, import_template,
                                   floor_template, made))
    except BenchError as e:
        log(str(e))
        status = 1
    finally:
        if not args.keep:
            for path in made:
                try:
                    os.remove(path)
                except OSError:
                    pass
    if rows:
        print_report(rows, args, import_template, floor_template)
    if status == 0 and args.check and not all(r["pass"] for r in rows):
        status = 3
    return status


if __name__ == "__main__":
    sys.exit(main())
