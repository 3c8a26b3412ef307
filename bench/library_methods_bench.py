#!/usr/bin/env python3
"""Benchmark of the methods read through libraries: for bzip2, LZMA,
Zstandard and XZ an archive of the same 24 MB of generated files (text-like
and binary), and kextra -tqq against 7zz t -mmt1 on it, in one run.

Usage: bench/library_methods_bench.py [path/to/kextra] [runs]
The archives are written with Python's bz2 and lzma modules and the zstd
command (level 3) by the archive writer of the e2e tests.  Each program
tests each archive `runs` times (default 5), the programs in turns; the
script prints the medians and kextra's time over 7-Zip's (goal: at most
1.0)."""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from timing import kextra_and_runs, timed

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("KEXTRA", "kextra")
import test_library_methods as t  # noqa: E402

FILES = 24
FILE_SIZE = 1 << 20


def corpus():
    rng = random.Random(2026)
    files = []
    for i in range(FILES):
        if i % 4 == 3:
            # Binary: runs of small numbers with noise, as in object files.
            data = bytes(rng.choice((0, 0, 0, 1, 255, rng.randrange(256)))
                         for _ in range(FILE_SIZE))
        else:
            data = t.sample(FILE_SIZE, seed=i)
        files.append(("file%02d" % i, data))
    return files


def main():
    kextra, runs = kextra_and_runs(("7zz", "zstd"))
    work = tempfile.mkdtemp(prefix="kex-bench-")
    try:
        files = corpus()
        archives = []
        for method, label in t.METHODS:
            path = os.path.join(work, "%s.zip" % label)
            members = [(name, method, t.compress(method, data), data, None) for name, data in files]
            with open(path, "wb") as f:
                f.write(t.method_zip(members))
            check = subprocess.run([kextra, "-tqq", path])
            if check.returncode != 0:
                sys.exit("kextra -t failed on %s" % path)
            archives.append((label, path))
        times = {}
        for label, path in archives:
            commands = [("kextra", [kextra, "-tqq", path]), ("7zz", ["7zz", "t", "-mmt1", path])]
            for _, command in commands:  # warm the page cache
                timed(command)
            for _ in range(runs):
                for name, command in commands:
                    times.setdefault((label, name), []).append(timed(command))
        print("%d files of %d bytes, %d runs each" % (FILES, FILE_SIZE, runs))
        print("%-8s %10s %16s %16s %14s" % ("method", "archive MB", "kextra -t (ms)",
                                              "7zz t -mmt1 (ms)", "kextra / 7zz"))
        for label, path in archives:
            ours = statistics.median(times[(label, "kextra")])
            theirs = statistics.median(times[(label, "7zz")])
            print("%-8s %10.1f %16.1f %16.1f %14.2f" % (label, os.path.getsize(path) / 1e6,
                                                        ours * 1000, theirs * 1000, ours / theirs))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
