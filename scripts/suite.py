#!/usr/bin/env python3
"""Runs one suite of the test command and measures it.

    scripts/suite.py LOG RESULT NAME -- COMMAND...

The command's output goes to LOG. It runs as a child subreaper, so every process the suite
leaves behind (the web engine's helper processes outlive a program that was killed) is adopted
and waited for here, and its CPU time counted with the suite's. RESULT gets one line: the
suite's exit status, its start and end (seconds since the epoch) and its CPU time (user + system
of everything it ran, in seconds), then its name. Exits with the command's status.
"""
import ctypes
import errno
import os
import resource
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# Processes left behind by the command are waited for this long, then left to the caller.
LEFTOVER_WAIT = 10.0


def main() -> int:
    log, result, name, dashes, *command = sys.argv[1:]
    if dashes != "--" or not command:
        print("usage: suite.py LOG RESULT NAME -- COMMAND...", file=sys.stderr)
        return 2
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    start = time.time()
    with open(log, "wb") as out:
        try:
            child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        except OSError as error:
            out.write(f"{name}: cannot run {command[0]}: {error}\n".encode())
            child = None
            status = 127
        # Every child is reaped as it ends, the adopted ones too: a test that watches a process
        # it did not start (a program that restarted itself) sees it gone only once it is reaped.
        while child is not None:
            try:
                pid, wait_status = os.waitpid(-1, 0)
            except InterruptedError:
                continue
            if pid == child.pid:
                status = os.waitstatus_to_exitcode(wait_status)
                child.returncode = status
                break
    end = time.time()
    deadline = time.monotonic() + LEFTOVER_WAIT
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        except OSError as error:
            if error.errno == errno.EINTR:
                continue
            raise
        if pid == 0:
            time.sleep(0.1)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(result, "w", encoding="utf-8") as out:
        out.write(f"{status} {start:.3f} {end:.3f} {usage.ru_utime + usage.ru_stime:.2f} {name}\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
