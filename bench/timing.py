"""Timing one run of a command, and the command line shared by the
benchmarks that time kextra against peer programs."""

import os
import shutil
import subprocess
import sys
import time


def kextra_and_runs(tools=(), default_runs=5):
    """The benchmark's arguments [KEXTRA [RUNS]]: the kextra to time
    (build/kextra by default) and the number of rounds; ends the benchmark
    with a message when kextra is not built or a peer tool is missing."""
    here = os.path.dirname(os.path.abspath(__file__))
    kextra = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(here, "..", "build", "kextra"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else default_runs
    if not os.access(kextra, os.X_OK):
        sys.exit("kextra not found at %s (build it first: scripts/build.sh build)" % kextra)
    for tool in tools:
        if not shutil.which(tool):
            sys.exit("%s is missing (scripts/install-deps.sh installs it)" % tool)
    return kextra, runs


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
