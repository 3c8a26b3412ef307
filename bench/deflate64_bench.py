#!/usr/bin/env python3
"""Benchmark of Deflate64 (method 9): the same 24 MB of generated files
(text-like and binary) written by 7-Zip as Deflate64 and as Deflate
(-mx=9, one thread), then kextra -tqq against 7zz t -mmt1 on the Deflate64
archive, in one run, and kextra's bytes per second on Deflate64 against
its own on Deflate.

Usage: bench/deflate64_bench.py [path/to/kextra] [runs]
Each program tests each archive `runs` times (default 5), in turns; the
script prints the medians, kextra's time over 7-Zip's on Deflate64 (goal:
at most 1.0) and kextra's Deflate speed over its Deflate64 speed (goal: at
most 1.1)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from timing import kextra_and_runs, timed

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import library_methods_bench as corpus_source  # noqa: E402


def main():
    kextra, runs = kextra_and_runs(("7zz",))
    work = tempfile.mkdtemp(prefix="kex-bench-")
    try:
        files = corpus_source.corpus()
        total = sum(len(data) for _, data in files)
        source = os.path.join(work, "files")
        os.mkdir(source)
        for name, data in files:
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        archives = {}
        for label, method in (("deflate64", "Deflate64"), ("deflate", "Deflate")):
            path = os.path.join(work, "%s.zip" % label)
            subprocess.run(["7zz", "a", "-tzip", "-mm=" + method, "-mx=9", "-mmt1", path] +
                           [name for name, _ in files], cwd=source, stdout=subprocess.DEVNULL,
                           check=True)
            if subprocess.run([kextra, "-tqq", path]).returncode != 0:
                sys.exit("kextra -t failed on %s" % path)
            archives[label] = path
        commands = [("kextra deflate64", [kextra, "-tqq", archives["deflate64"]]),
                    ("7zz deflate64", ["7zz", "t", "-mmt1", archives["deflate64"]]),
                    ("kextra deflate", [kextra, "-tqq", archives["deflate"]])]
        for _, command in commands:  # warm the page cache
            timed(command)
        times = {}
        for _ in range(runs):
            for name, command in commands:
                times.setdefault(name, []).append(timed(command))
        median = {name: statistics.median(t) for name, t in times.items()}
        print("%d files, %d bytes, %d runs each" % (len(files), total, runs))
        for name, _ in commands:
            print("%-18s %8.1f ms  %7.1f MB/s" % (name, median[name] * 1000,
                                                  total / median[name] / 1e6))
        print("kextra -t / 7zz t -mmt1 on Deflate64: %.2f" %
              (median["kextra deflate64"] / median["7zz deflate64"]))
        print("kextra's Deflate speed over its Deflate64 speed: %.2f" %
              (median["kextra deflate64"] / median["kextra deflate"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
