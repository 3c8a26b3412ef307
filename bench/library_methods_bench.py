#!/usr/bin/env python3
"""Benchmark of the methods read through libraries: for bzip2, LZMA,
Zstandard and XZ an archive of the same 24 MB of generated files (text-like
and binary), and kextra -tqq against 7zz t -mmt1 on it, in one run.

Usage: bench/library_methods_bench.py [--instructions] [path/to/kextra] [runs]
The archives are written with Python's bz2 and lzma modules and the zstd
command (level 3) by the archive writer of the e2e tests.  Each program
tests each archive `runs` times (default 5), the programs in turns; the
script prints the medians, kextra's time over 7-Zip's (goal: at most 1.0),
the rounds and the load average, and the table the README shows.

With --instructions each program also tests each archive once under
valgrind's callgrind, which counts instructions whatever the machine's
load: the script then prints both programs' counts, their ratio, and how
much of kextra's count is the library's (the method's decoder with the C
library's copies it makes) and how much is the rest (the engine's input,
output stage and CRC-32, the start-up and the dynamic loader)."""
import os
import random
import re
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


# The library each method's decoder is in, as callgrind names its object.
LIBRARY_OBJECTS = {"bzip2": "libbz2", "lzma": "liblzma", "xz": "liblzma", "zstd": "libzstd"}


def instruction_counts(command, library, work):
    """callgrind's count of the instructions command runs: the total and,
    when library is given, the part spent in the object whose name starts
    with it: its own code and the C library functions it calls (the copies
    out of its buffers)."""
    out = os.path.join(work, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    listing = subprocess.run(["callgrind_annotate", "--tree=caller", "--threshold=100", out],
                             check=True, capture_output=True, text=True).stdout
    os.remove(out)

    def in_object(text, name):
        return re.search(r"\[[^\]]*/%s[^/\]]*\]\s*$" % re.escape(name), text) is not None

    # Each function's entry: the lines of its callers ("<", the cost of
    # their calls), then its own line ("*", its own cost).
    total = in_library = from_library = 0
    for line in listing.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(<|\*)?\s*(.*)$", line)
        if not m:
            continue
        count = int(m.group(1).replace(",", ""))
        mark, rest = m.group(2), m.group(3)
        if "PROGRAM TOTALS" in rest:
            total = count
        elif not library:
            continue
        elif mark == "<":
            from_library += count if in_object(rest, library) else 0
        elif mark == "*":
            if in_object(rest, library):
                in_library += count
            elif in_object(rest, "libc"):
                in_library += from_library
            from_library = 0
    return total, in_library


def main():
    count_instructions = "--instructions" in sys.argv
    if count_instructions:
        sys.argv.remove("--instructions")
    kextra, runs = kextra_and_runs(("7zz", "zstd") + (("valgrind",) if count_instructions else ()))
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
        load_before = os.getloadavg()[0]
        for label, path in archives:
            commands = [("kextra", [kextra, "-tqq", path]), ("7zz", ["7zz", "t", "-mmt1", path])]
            for _, command in commands:  # warm the page cache
                timed(command)
            for _ in range(runs):
                for name, command in commands:
                    times.setdefault((label, name), []).append(timed(command))
        load_after = os.getloadavg()[0]
        print("%d files of %d bytes, %d rounds in turns, load average %.1f before, %.1f after" %
              (FILES, FILE_SIZE, runs, load_before, load_after))
        print("%-8s %10s %16s %16s %14s" % ("method", "archive MB", "kextra -t (ms)",
                                              "7zz t -mmt1 (ms)", "kextra / 7zz"))
        ratios = {}
        for label, path in archives:
            ours = statistics.median(times[(label, "kextra")])
            theirs = statistics.median(times[(label, "7zz")])
            ratios[label] = (ours, theirs)
            print("%-8s %10.1f %16.1f %16.1f %14.2f" % (label, os.path.getsize(path) / 1e6,
                                                        ours * 1000, theirs * 1000, ours / theirs))
        counts = {}
        if count_instructions:
            print()
            print("%-8s %14s %14s %8s %14s %14s" % ("method", "kextra instr", "7zz instr",
                                                    "ratio", "in the library", "the rest"))
            for label, path in archives:
                ours, library = instruction_counts([kextra, "-tqq", path],
                                                   LIBRARY_OBJECTS[label], work)
                theirs, _ = instruction_counts(["7zz", "t", "-mmt1", path], None, work)
                counts[label] = (ours, library, theirs)
                print("%-8s %14d %14d %8.3f %14d %14d" % (label, ours, theirs, ours / theirs,
                                                          library, ours - library))
        print()
        names = {"bzip2": "bzip2 (12)", "lzma": "LZMA (14)", "zstd": "Zstandard (93)",
                 "xz": "XZ (95)"}
        head = "| Method | kextra -t | 7zz t -mmt1 | kextra / 7zz |"
        rule = "|---|---|---|---|"
        if counts:
            head += " instructions kextra / 7zz | kextra's in the library |"
            rule += "---|---|"
        print(head)
        print(rule)
        for label, _ in archives:
            ours, theirs = ratios[label]
            row = "| %s | %.1f ms | %.1f ms | %.2f |" % (names[label], ours * 1000, theirs * 1000,
                                                       ours / theirs)
            if counts:
                total, library, peer = counts[label]
                row += " %.3f | %.1f %% |" % (total / peer, 100.0 * library / total)
            print(row)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
