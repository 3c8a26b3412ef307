#!/usr/bin/env python3
"""Extraction benchmark: an archive of 10,000 small stored files (in 100
directories), written with Python's zipfile, extracted into an empty
directory by kextra, 7zz x and bsdtar -xf side by side.

Usage: bench/extract_bench.py [path/to/kextra] [runs]
Each program extracts the archive `runs` times (default 9) in an interleaved
order, each time into a new empty directory; the script checks kextra's
output once, then prints each program's median wall time and its ratio to
kextra's.  The goal is kextra no slower than either peer."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

from timing import timed

HERE = os.path.dirname(os.path.abspath(__file__))
MEMBERS = 10000


def member_name(i):
    return "dir%02d/file%05d.txt" % (i // 100, i)


def member_data(i):
    return (b"member %d of the extraction benchmark\n" % i) * (1 + i % 40)


def write_archive(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(MEMBERS):
            z.writestr(zipfile.ZipInfo(member_name(i), (2002, 3, 1, 14, 0, 0)), member_data(i))


def main():
    kextra = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(HERE, "..", "build", "kextra"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    if not os.access(kextra, os.X_OK):
        sys.exit("kextra not found at %s (build it first: scripts/build.sh build)" % kextra)
    work = tempfile.mkdtemp(prefix="kex-bench-")
    try:
        archive = os.path.join(work, "small.zip")
        write_archive(archive)
        # Each command runs in its own new, empty directory.
        programs = [("kextra -qq", [kextra, "-qq", archive])]
        for name, command in (("7zz x", ["7zz", "x", "-y", archive]),
                              ("bsdtar -xf", ["bsdtar", "-xf", archive])):
            if shutil.which(command[0]):
                programs.append((name, command))
            else:
                print("(%s not installed: skipped)" % command[0])

        check = os.path.join(work, "check")
        os.mkdir(check)
        subprocess.run(programs[0][1], cwd=check, check=False)
        for i in range(MEMBERS):
            with open(os.path.join(check, member_name(i)), "rb") as f:
                if f.read() != member_data(i):
                    sys.exit("kextra extracted %s wrongly" % member_name(i))
        shutil.rmtree(check)

        times = {name: [] for name, _ in programs}
        count = 0
        for _ in range(runs + 1):  # the first round warms the caches
            for name, command in programs:
                target = os.path.join(work, "out%d" % count)
                count += 1
                os.mkdir(target)
                t = timed(command, target)
                if _ > 0:
                    times[name].append(t)
                shutil.rmtree(target)
        base = statistics.median(times[programs[0][0]])
        print("%d stored members, %d bytes, %d runs each" % (MEMBERS, os.path.getsize(archive),
                                                              runs))
        print("%-14s %12s %16s" % ("program", "median (ms)", "ratio to kextra"))
        for name, _ in programs:
            median = statistics.median(times[name])
            print("%-14s %12.1f %16.2f" % (name, median * 1000, median / base))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
