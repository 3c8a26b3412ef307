"""Timing one run of a command, for the benchmarks."""

import subprocess
import time


def timed(command, cwd=None):
    """Seconds one run of command takes (in cwd when given), its output
    discarded."""
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    return time.perf_counter() - start


def timed_capture(command, env=None, stdin=None):
    """Seconds one run of command takes, and the finished process with both
    of its outputs."""
    start = time.perf_counter()
    proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          stdin=stdin, env=env)
    return time.perf_counter() - start, proc
