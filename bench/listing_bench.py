#!/usr/bin/env python3
"""Listing benchmark: an archive of 65,535 empty members, written with
Python's zipfile, listed by kextra -l, 7zz l and bsdtar -tvf side by side.

Usage: bench/listing_bench.py [path/to/kextra] [runs]
Each program lists the archive `runs` times (default 15) in an interleaved
order, output to /dev/null; the script prints each program's median wall
time and its ratio to kextra's.  The goal is kextra no slower than either
peer."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

from timing import timed

HERE = os.path.dirname(os.path.abspath(__file__))
MEMBERS = 65535


def write_archive(path):
    with zipfile.ZipFile(path, "w") as z:
        for i in range(MEMBERS):
            z.writestr(zipfile.ZipInfo("dir%03d/member%05d.txt" % (i // 1000, i), (2002, 3, 1, 14, 0, 0)), b"")


def main():
    kextra = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "kextra"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    if not os.access(kextra, os.X_OK):
        sys.exit("kextra not found at %s (build it first: scripts/build.sh build)" % kextra)
    work = tempfile.mkdtemp(prefix="kex-bench-")
    try:
        archive = os.path.join(work, "many.zip")
        write_archive(archive)
        programs = [("kextra -l", [kextra, "-l", archive])]
        for name, command in (("7zz l", ["7zz", "l", archive]), ("bsdtar -tvf", ["bsdtar", "-tvf", archive])):
            if shutil.which(command[0]):
                programs.append((name, command))
            else:
                print("(%s not installed: skipped)" % command[0])
        # Check that kextra lists every member before timing it.
        out = subprocess.run(programs[0][1], stdout=subprocess.PIPE, check=False).stdout
        if out.count(b"\n") != MEMBERS + 5:
            sys.exit("kextra listed %d lines, expected %d" % (out.count(b"\n"), MEMBERS + 5))
        times = {name: [] for name, _ in programs}
        for _, command in programs:  # warm the page cache
            timed(command)
        for _ in range(runs):
            for name, command in programs:
                times[name].append(timed(command))
        base = statistics.median(times[programs[0][0]])
        print("%d members, %d bytes, %d runs each" % (MEMBERS, os.path.getsize(archive), runs))
        print("%-14s %12s %16s" % ("program", "median (ms)", "ratio to kextra"))
        for name, _ in programs:
            median = statistics.median(times[name])
            print("%-14s %12.1f %16.2f" % (name, median * 1000, median / base))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
