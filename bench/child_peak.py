#!/usr/bin/env python3
"""Run one command and report its wall time and its own peak memory.

Usage:
    python3 -S -I bench/child_peak.py REPORT_FILE COMMAND [ARG...]

Writes one line to REPORT_FILE: "EXIT_CODE SECONDS PEAK_KIB" and exits with
the command's exit code (128 + signal when it was killed). The command keeps
this process's stdin, stdout and stderr.

Why a wrapper: Linux counts in a process's ru_maxrss the memory of the image
it replaced at exec, so a command started straight from the benchmark runner
would report at least the runner's own size. Started from this small process
instead (a fork, then exec), the figure is the command's own peak, or this
wrapper's few MB when the command stays below that. SECONDS is measured with
time.perf_counter() from just before the fork to the end of os.wait4(), so the
wrapper's own start-up is not counted.
"""

import os
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: child_peak.py REPORT_FILE COMMAND [ARG...]\n")
        return 2
    report, cmd = sys.argv[1], sys.argv[2:]
    started = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(cmd[0], cmd)
        except OSError as e:
            os.write(2, ("cannot run %s: %s\n" % (cmd[0], e)).encode())
        os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - started
    code = os.waitstatus_to_exitcode(status)
    with open(report, "w") as f:
        f.write("%d %.6f %d\n" % (code, seconds, usage.ru_maxrss))
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
