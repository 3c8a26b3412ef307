#!/usr/bin/env python3
"""Two Windows builds of the engine side by side under Wine: `-tqq` of each
kextra.exe on the same archives, in turns round by round, and the ratio of
the second build's median time to the first's (below 1 is faster).  It
measures what a build option costs in speed, for instance the space-saving
options of the shipped programs (cmake/size.cmake) against a build without
them, or SETUP.EXE's engine (the target kextra_setup_engine, kextra with
the setup's copy of the engine) against kextra.exe's.

    python3 bench/engine_builds_bench.py BEFORE.exe AFTER.exe [rounds]

The archives: the shrunk, imploded and reduced benchmark archives of
../shared/bench (written by an independent ZIP program; see
legacy_bench.py, which writes them with the project's encoders where they
are absent), and a deflated archive (zlib level 6, Python's zipfile) of the
first 40 MiB of the build machine's shared libraries.  Each program's
start-up (testing an archive of one stored byte) is timed in the same
rounds; the ratio is printed as measured and less each side's start-up.
The machine's load average is printed before and after.
"""
import glob
import os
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
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: engine_builds_bench.py BEFORE.exe AFTER.exe [rounds]")
    builds = [WineTiming(sys.argv[1]), WineTiming(sys.argv[2])]
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 25
    scratch = tempfile.mkdtemp(prefix="kex-builds-bench-")
    data = DATA
    if not all(os.path.isfile(os.path.join(data, name)) for name, _ in ARCHIVES):
        data = write_archives(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                           "build", "kextra"), scratch)
    archives = [(os.path.join(data, name), method) for name, method in ARCHIVES]
    libraries = os.path.join(scratch, "libraries.zip")
    size = write_library_archive(libraries)
    archives.append((libraries, "deflate, %d MB of shared libraries" % (size // 1000000)))
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())

    for archive, _ in archives:
        for build in builds:
            _, proc = timed_capture(build.command("-tqq", archive), env=build.env)
            if proc.returncode != 0:
                sys.exit("%s -tqq %s: status %d\n%s" % (build.exe, archive, proc.returncode,
                                                         proc.stderr.decode(errors="replace")))
    times = {}
    for _ in range(rounds):
        for index, build in enumerate(builds):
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


if __name__ == "__main__":
    main()
