#!/usr/bin/env python3
"""Two Windows builds of the engine side by side under Wine: `-tqq` of each
kextra.exe on the same archives, in turns round by round, and the ratio of
the second build's median time to the first's (below 1 is faster).  It
measures what a build option costs in speed, for instance the space-saving
options of the shipped programs (cmake/size.cmake) against a build without
them, or SETUP.EXE's engine (the target kextra_setup_engine, kextra with
the setup's copy of the engine) against kextra.exe's.

    python3 bench/engine_builds_bench.py BEFORE.exe AFTER.exe [rounds] [ARCHIVE.zip ...]
        [--given-only]

The archives: the shrunk, imploded and reduced benchmark archives of
../shared/bench (written by an independent ZIP program; see
legacy_bench.py, which writes them with the project's encoders where they
are absent), and a deflated archive (zlib level 6, Python's zipfile) of the
first 40 MiB of the build machine's shared libraries, then any archives
given after the rounds (for instance the inflate benchmark's corpora by
kind; --given-only times those alone).  Each program's start-up (testing an archive of one stored byte) is
timed in the same rounds; the ratio is printed as measured and less each
side's start-up.  Every other round takes the two builds in the opposite
order, so that neither always runs first.  The machine's load average is
printed before and after.
"""
import argparse
import glob
import os
import shutil
import statistics
import sys
import tempfile
import zipfile

from legacy_bench import ARCHIVES, DATA, write_archives
from timing import timed_capture
from wine_timing import WineTiming

LIBRARY_BYTES = 40 * 1024 * 1024


def write_library_archive(path):
    """The first 40 MiB of /usr/lib's shared libraries in name order, deflated."""
    total = 0
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")):
            if total >= LIBRARY_BYTES or not os.path.isfile(name) or os.path.islink(name):
                continue
            with open(name, "rb") as f:
                data = f.read(LIBRARY_BYTES - total)
            z.writestr(zipfile.ZipInfo("lib/" + os.path.basename(name), (2020, 1, 1, 0, 0, 0)),
                       data, zipfile.ZIP_DEFLATED)
            total += len(data)
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("rounds", nargs="?", type=int, default=25)
    parser.add_argument("archives", nargs="*", help="more archives to time")
    parser.add_argument("--given-only", action="store_true",
                        help="time only the archives given")
    args = parser.parse_intermixed_args()
    builds = [WineTiming(args.before), WineTiming(args.after)]
    rounds = args.rounds
    scratch = tempfile.mkdtemp(prefix="kex-builds-bench-")
    archives = []
    if not args.given_only:
        data = DATA
        if not all(os.path.isfile(os.path.join(data, name)) for name, _ in ARCHIVES):
            data = write_archives(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                               "build", "kextra"), scratch)
        archives = [(os.path.join(data, name), method) for name, method in ARCHIVES]
        libraries = os.path.join(scratch, "libraries.zip")
        size = write_library_archive(libraries)
        archives.append((libraries, "deflate, %d MB of shared libraries" % (size // 1000000)))
    archives += [(os.path.abspath(path), os.path.basename(path)) for path in args.archives]
    if not archives:
        sys.exit("engine_builds_bench.py: --given-only without archives")
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())

    for archive, _ in archives:
        for build in builds:
            _, proc = timed_capture(build.command("-tqq", archive), env=build.env)
            if proc.returncode != 0:
                sys.exit("%s -tqq %s: status %d\n%s" % (build.exe, archive, proc.returncode,
                                                         proc.stderr.decode(errors="replace")))
    times = {}
    for run in range(rounds):
        for index in (0, 1) if run % 2 == 0 else (1, 0):
            build = builds[index]
            times.setdefault(("start", index), []).append(
                timed_capture(build.start_up_command(), env=build.env)[0])
            for archive, _ in archives:
                times.setdefault((archive, index), []).append(
                    timed_capture(build.command("-tqq", archive), env=build.env)[0])

    start = [statistics.median(times[("start", i)]) for i in range(2)]
    print("%d rounds in turns; before %s, after %s" % (rounds, builds[0].exe, builds[1].exe))
    print("start-up: before %.3f s, after %.3f s" % tuple(start))
    print("%-40s %9s %9s %7s %12s" % ("archive", "before s", "after s", "ratio", "less start"))
    for archive, label in archives:
        before, after = (statistics.median(times[(archive, i)]) for i in range(2))
        net = (after - start[1]) / (before - start[0]) if before > start[0] else float("nan")
        print("%-40s %9.3f %9.3f %7.3f %12.3f" % (label, before, after, after / before, net))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    for build in builds:
        build.close()
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
