#!/usr/bin/env python3
"""Install benchmark: the setup's install transaction against one kextra.exe
extraction of the same archive, both under Wine, in one run.

Usage: bench/install_bench.py [--peers-only | --no-peers] [build-win] [runs] [megabytes]

The payload: 300 files, about 50 MB, of varied compressible content (texts,
tables of numbers, structured binary records with some incompressible
stretches, a few large files among many small ones), made from a fixed seed
and kept in build-win/bench/payload.  SETUP.FIL is made of it by
distribution/make_setup_fil.py (deflated), and a distribution directory
build-win/bench/dist holds it with SETUP.EXE, the documentation and
kextra.exe.

The GUI driver's install_bench (setup/tests/scenario_distribution.cpp) runs
in a Wine prefix and Xvfb of its own (setup/tests/gui_test.sh).  Each round
it times `kextra.exe -qq SETUP.FIL -d DIR` from the process's start to its
end, then one install transaction: from the copying page's appearance
(entering it starts the copy thread) to the hand back (Next enabled again
with "Copy Complete"), polled every millisecond, into an empty directory
each time, and a kextra.exe of a one-member archive (what the process costs
besides the work).  It also times the preflight of Next on the directory
page, from the click to the copying page's appearance: the listing, the
free space and the test of every member's data that runs before the first
file is written (the transaction does not test again), and the longest the
frame took meanwhile to answer a message.  megabytes (default 50) makes a
larger payload of the same 300 files.  A first round warms the caches and is not counted.  Printed:
every round, the medians and the ratio; the goal is a transaction of at most
1.2 times the single extraction.

Then the peers (bench/installer_peers.py): our SETUP.EXE /S, an NSIS
installer (zlib and LZMA) and a Windows Installer package made by wixl, all
installing the same payload silently under Wine with the same work (files,
uninstall entry, ten links) and removed again, in turns; printed are the
medians of install and uninstall and their ratios to ours.  A peer whose
tool (makensis, wixl) is missing is passed over with its reason.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "distribution"))
from make_setup_fil import make_setup_fil  # noqa: E402
import installer_peers  # noqa: E402

MEMBERS = 300
TARGET_BYTES = 50 * 1000 * 1000
PAYLOAD_VERSION = "1"
GOAL = 1.2

WORDS = ("terminal session modem host transfer protocol script phone book entry dial "
         "connection baud parity stop bit emulation keyboard screen colour font window "
         "file upload download log option standard profile user account password hangup "
         "answer call ring timeout retry buffer line character escape sequence cursor "
         "the a of to and in is for on with as by at from this that be are not").split()


def text_file(rng, size):
    """Lines of words, like a manual or a log."""
    out, length = [], 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
        if rng.random() < 0.1:
            line = "[%s.%d] %s" % (rng.choice(WORDS).upper(), rng.randint(0, 999), line)
        line = line[:1].upper() + line[1:] + ".\r\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def table_file(rng, size):
    """Comma-separated numbers, like exported call records."""
    out, length, row = [], 0, 0
    while length < size:
        line = "%d,%04d-%02d-%02d,%s,%d,%.2f\n" % (
            row, rng.randint(1995, 2004), rng.randint(1, 12), rng.randint(1, 28),
            rng.choice(WORDS), rng.randint(0, 86400), rng.random() * 1000)
        out.append(line)
        length += len(line)
        row += 1
    return "".join(out).encode()[:size]


def binary_file(rng, size):
    """Fixed records with small counters, repeated code-like byte runs and
    some random stretches: compresses to about half, as programs do."""
    out = bytearray()
    snippets = [bytes(rng.randrange(256) for _ in range(rng.randint(8, 48))) for _ in range(64)]
    while len(out) < size:
        kind = rng.random()
        if kind < 0.5:
            out += rng.choice(snippets)
        elif kind < 0.8:
            out += len(out).to_bytes(4, "little") + bytes(rng.randint(0, 3) for _ in range(12))
        else:
            out += rng.randbytes(rng.randint(16, 256))
    return bytes(out[:size])


def member_sizes(rng, target):
    """300 sizes adding up to target bytes: a few large files, many small."""
    weights = [rng.paretovariate(1.2) for _ in range(MEMBERS)]
    scale = target / sum(weights)
    sizes = [max(64, int(w * scale)) for w in weights]
    sizes[-1] += target - sum(sizes)
    return sizes


def make_payload(folder, target):
    rng = random.Random(20041)
    makers = [("txt", text_file), ("csv", table_file), ("bin", binary_file)]
    for i, size in enumerate(member_sizes(rng, target)):
        extension, maker = makers[i % 3]
        path = os.path.join(folder, "part%02d" % (i // 30), "file%03d.%s" % (i, extension))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(maker(rng, max(size, 1)))


def payload(build, target=TARGET_BYTES):
    folder = os.path.join(build, "bench", "payload")
    mark = os.path.join(build, "bench", "payload.version")
    version = PAYLOAD_VERSION + ("" if target == TARGET_BYTES else " %d" % target)
    if os.path.isdir(folder) and os.path.isfile(mark) and open(mark).read() == version:
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    print("making the payload in %s" % folder, flush=True)
    make_payload(folder, target)
    with open(mark, "w") as f:
        f.write(version)
    return folder


def main():
    arguments = [a for a in sys.argv[1:] if a not in ("--peers-only", "--no-peers")]
    peers_only, peers = "--peers-only" in sys.argv, "--no-peers" not in sys.argv
    build = os.path.abspath(arguments[0] if arguments else os.path.join(TOP, "build-win"))
    runs = int(arguments[1]) if len(arguments) > 1 else 5
    target = int(float(arguments[2]) * 1000 * 1000) if len(arguments) > 2 else TARGET_BYTES
    needed = {"SETUP.EXE": os.path.join(build, "setup", "SETUP.EXE"),
              "kextra.exe": os.path.join(build, "kextra.exe"),
              "driver": os.path.join(build, "setup", "tests", "gui_driver.exe")}
    for name, path in needed.items():
        if not os.path.isfile(path):
            sys.exit("%s not found at %s (build build-win first: scripts/test-windows.sh, or "
                     "cmake --build build-win)" % (name, path))
    docs = os.path.join(TOP, "distribution", "docs")
    dist = os.path.join(build, "bench", "dist")
    shutil.rmtree(dist, ignore_errors=True)
    os.makedirs(dist)
    names = make_setup_fil(payload(build, target), os.path.join(dist, "SETUP.FIL"))
    for name in os.listdir(docs):
        shutil.copyfile(os.path.join(docs, name), os.path.join(dist, name))
    shutil.copyfile(needed["kextra.exe"], os.path.join(dist, "kextra.exe"))
    # One small member: what a kextra.exe process costs besides the work.
    with zipfile.ZipFile(os.path.join(dist, "TINY.ZIP"), "w", zipfile.ZIP_DEFLATED) as tiny:
        tiny.writestr("tiny.txt", b"one small member\r\n" * 10)
    total = sum(os.path.getsize(os.path.join(root, f))
                for root, _, files in os.walk(payload(build, target)) for f in files)
    packed = os.path.getsize(os.path.join(dist, "SETUP.FIL"))
    print("SETUP.FIL: %d members, %.1f MB, deflated to %.1f MB" % (
        len(names), total / 1e6, packed / 1e6), flush=True)
    if not peers_only:
        transaction(build, dist, needed, runs)
    if peers or peers_only:
        installer_peers.compare(build, dist, payload(build), runs)
    return 0


def transaction(build, dist, needed, runs):
    """The install transaction against one extraction, by the GUI driver."""

    env = dict(os.environ, VOK_BENCH_DIST=dist, VOK_BENCH_RUNS=str(runs))
    result = subprocess.run(
        ["bash", os.path.join(TOP, "setup", "tests", "gui_test.sh"), needed["driver"],
         needed["SETUP.EXE"], os.path.join(build, "bench", "gui"), "install_bench"],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    extract, install, tiny, preflight, answer = [], [], [], [], []
    for line in result.stdout.splitlines():
        if line.startswith("bench "):
            print(line, flush=True)
            words = line.split()
            if words[1] == "kextra":
                extract.append(float(words[2]))
                install.append(float(words[4]))
                tiny.append(float(words[6]))
                preflight.append(float(words[8]))
                answer.append(float(words[10]))
    failed = [line for line in result.stdout.splitlines() if line.startswith("not ok")]
    if result.returncode != 0 or failed or len(extract) != runs or min(extract + install + tiny) < 0:
        print(result.stdout[-3000:])
        sys.exit("install_bench: the runs did not complete")
    e, i = statistics.median(extract), statistics.median(install)
    print("median of %d runs: kextra.exe -qq %.0f ms, install transaction %.0f ms" % (runs, e, i))
    print("(a kextra.exe of one small member takes %.0f ms: the process's start and end "
          "under Wine)" % statistics.median(tiny))
    print("ratio transaction / extraction: %.2f (goal at most %.1f: %s)" % (
        i / e, GOAL, "met" if i / e <= GOAL else "NOT met"))
    p = statistics.median(preflight)
    print("preflight of Next (listing, free space, every member tested): %.0f ms, %.2f of the "
          "extraction; transaction with it / extraction: %.2f" % (p, p / e, (i + p) / e))
    print("the longest the assistant took to answer a message meanwhile: %.0f ms" % max(answer))


if __name__ == "__main__":
    sys.exit(main())
