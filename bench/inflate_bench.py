#!/usr/bin/env python3
"""Inflate benchmark: kextra against libdeflate, 7-Zip, bsdtar and Python's
zipfile.

Builds the release binary, makes a corpus archive deterministically (real
files from /usr/lib and /usr/share, in sorted order, until about 250 MB,
written by Python's zipfile at level 6 with fixed time stamps) and a gzip
file that holds every member's raw Deflate stream, the very same bytes, as
one gzip member each, then runs, several times each and side by side:

  test     kextra -tqq      libdeflate-gunzip -t (on the gzip file)
           7zz t -mmt1      bsdtar -xOf (to /dev/null)   zipfile.testzip()
  extract  kextra -qq -d DIR    7zz x -mmt1 -oDIR

and prints the median wall time of each, the ratio of kextra to each peer
and every program's peak resident memory.

Then the corpus by kind: real files of the build machine of five kinds
(shared libraries and executables, which are ELF files, documents, source
code and files that are already compressed), each kind up to
--kind-megabytes, compressed by zlib at level 6 and at level 9 (Python's
zipfile uses zlib's raw Deflate at the level given), with the gzip file of
the same streams, and kextra -tqq timed against libdeflate-gunzip -t on
every one, in turns: the ratio per kind and level (goal: at most 1.15) and
kextra's peak memory (goal: at most 4 MiB).  With --win32 the 32-bit build
runs in the same rounds, and its ratio to the native one less each side's
start-up is printed per kind too (goal: at most 1.3), with the quartiles of
the same ratio taken round by round; the kinds then hold 100 MB each unless
--kind-megabytes says otherwise, so that the work outweighs the variation
of Wine's start-up, which is timed three times a round.  With --win32 PROGRAM (for
instance build-win/kextra.exe) it also times the 32-bit Windows build's
`-tqq` under Wine (the loader started directly in the build's prefix, see
wine_timing.py) against the native one, as measured and less each side's
start-up (testing an archive of one stored byte).  The
corpus is written under /tmp (or --corpus) and reused while its file list
is unchanged; it is never part of the project.

    python3 bench/inflate_bench.py [--runs 5] [--megabytes 250] [--win32 EXE]
        [--kind-megabytes 24, or 100 with --win32] [--kinds-only]
"""
import argparse
import hashlib
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

from wine_timing import WineTiming

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The trees and the share of the corpus taken from each: mostly binaries,
# and text, documentation and data files from /usr/share.
SOURCES = (("/usr/lib", 0.7), ("/usr/share", 0.3))
MIN_FILE = 1024              # tiny files would only add member overhead
MAX_FILE = 64 << 20
MAX_MEMBERS = 60000          # stays below the 16-bit member count


def readable_files(top, max_file):
    """The regular files under top (no symbolic links) that can be read and
    hold MIN_FILE to max_file bytes, as (path, size), in sorted order."""
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            try:
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                size = os.path.getsize(path)
                if size < MIN_FILE or size > max_file or not os.access(path, os.R_OK):
                    continue
            except OSError:
                continue
            yield path, size


def corpus_files(limit):
    """Regular files of the source trees in sorted order, up to each tree's
    share of limit bytes."""
    chosen, total = [], 0
    for top, share in SOURCES:
        tree_total, tree_limit = 0, int(limit * share)
        for path, size in readable_files(top, MAX_FILE):
            chosen.append((path, size))
            tree_total += size
            if tree_total >= tree_limit or len(chosen) >= MAX_MEMBERS:
                break
        total += tree_total
    return chosen, total


def make_corpus(path, megabytes):
    files, total = corpus_files(megabytes << 20)
    digest = hashlib.sha256("".join("%s %d\n" % f for f in files).encode()).hexdigest()[:16]
    stamp = path + ".list"
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == digest:
        return len(files), total
    print("writing corpus %s: %d files, %.1f MB" % (path, len(files), total / 1e6), flush=True)
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, _ in files:
            info = zipfile.ZipInfo(name.lstrip("/"), date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            try:
                with open(name, "rb") as f:
                    data = f.read()
            except OSError:
                data = b""
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=6)
    os.replace(tmp, path)
    with open(stamp, "w") as f:
        f.write(digest)
    return len(files), total


def make_gzip(archive, path):
    """Writes the raw Deflate stream of every deflated member of archive as
    one gzip member of its own into path (reused while the archive is
    unchanged)."""
    stamp = path + ".list"
    key = "%d %d" % (os.path.getsize(archive), int(os.path.getmtime(archive)))
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == key:
        return
    tmp = path + ".tmp"
    with zipfile.ZipFile(archive) as z, open(archive, "rb") as raw, open(tmp, "wb") as out:
        for info in z.infolist():
            if info.compress_type != zipfile.ZIP_DEFLATED:
                continue
            raw.seek(info.header_offset)
            local = raw.read(30)
            name_length, extra_length = struct.unpack("<HH", local[26:30])
            raw.seek(info.header_offset + 30 + name_length + extra_length)
            stream = raw.read(info.compress_size)
            # Header: magic, method 8, no flags, no time, no extra flags,
            # operating system unknown.
            out.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff")
            out.write(stream)
            out.write(struct.pack("<II", info.CRC, info.file_size & 0xFFFFFFFF))
    os.replace(tmp, path)
    with open(stamp, "w") as f:
        f.write(key)


ELF_MAGIC = b"\x7fELF"
DOCUMENT_SUFFIXES = (".html", ".htm", ".txt", ".md", ".xml", ".pdf", ".tex", ".rst")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".py", ".pl", ".pm", ".js", ".rb")
COMPRESSED_SUFFIXES = (".gz", ".xz", ".bz2", ".zst", ".png", ".jpg", ".jpeg", ".zip", ".jar")


def starts_with_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == ELF_MAGIC
    except OSError:
        return False


# The kinds of the per-kind corpus: (name, trees, test of a file's path).
KINDS = (
    ("shared libraries", ("/usr/lib/x86_64-linux-gnu", "/usr/lib"),
     lambda path: ".so" in os.path.basename(path) and starts_with_elf(path)),
    ("executables", ("/usr/bin", "/usr/sbin", "/usr/libexec"),
     lambda path: ".so" not in os.path.basename(path) and starts_with_elf(path)),
    ("documents", ("/usr/share/doc", "/usr/share"),
     lambda path: path.lower().endswith(DOCUMENT_SUFFIXES) or os.path.basename(path) ==
     "copyright"),
    ("source", ("/usr/include", "/usr/lib/python3"),
     lambda path: path.endswith(SOURCE_SUFFIXES)),
    ("compressed", ("/usr/share", "/usr/lib"),
     lambda path: path.lower().endswith(COMPRESSED_SUFFIXES)),
)
KIND_MAX_FILE = 8 << 20
LEVELS = (6, 9)
START_UP_RUNS = 3


def kind_files(trees, wanted, limit):
    """Regular files of the trees that the test accepts, in sorted order and
    each once, up to limit bytes."""
    chosen, seen, total = [], set(), 0
    for top in trees:
        for path, size in readable_files(top, KIND_MAX_FILE):
            real = os.path.realpath(path)
            if real in seen or not wanted(path):
                continue
            seen.add(real)
            chosen.append((path, size))
            total += size
            if total >= limit:
                return chosen, total
    return chosen, total


def write_zip(path, files, level):
    """The files as deflated members at zlib's level, reused while the file
    list is unchanged."""
    digest = hashlib.sha256(("%d\n" % level + "".join("%s %d\n" % f for f in files))
                            .encode()).hexdigest()[:16]
    stamp = path + ".list"
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == digest:
        return
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=level) as z:
        for name, _ in files:
            info = zipfile.ZipInfo(name.lstrip("/"), date_time=(2020, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            try:
                with open(name, "rb") as f:
                    data = f.read()
            except OSError:
                data = b""
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=level)
    os.replace(tmp, path)
    with open(stamp, "w") as f:
        f.write(digest)


def kind_corpora(directory, megabytes):
    """(kind, level, archive, gzip file, bytes) for every kind and level."""
    corpora = []
    for number, (kind, trees, wanted) in enumerate(KINDS):
        files, total = kind_files(trees, wanted, megabytes << 20)
        if not files:
            print("  %-16s no files found, passed over" % kind)
            continue
        for level in LEVELS:
            # Named by the size too: runs of other sizes keep their own.
            archive = os.path.join(directory, "kind%d-level%d-%dmb.zip" % (number, level,
                                                                           megabytes))
            write_zip(archive, files, level)
            gzip_file = os.path.splitext(archive)[0] + ".gz"
            make_gzip(archive, gzip_file)
            corpora.append((kind, level, archive, gzip_file, total))
            print("  %-16s level %d: %4d files, %6.1f MB, archive %6.1f MB" % (
                kind, level, len(files), total / 1e6, os.path.getsize(archive) / 1e6),
                flush=True)
    return corpora


def measure_kinds(kextra, corpora, runs, wine):
    """kextra -tqq against libdeflate-gunzip -t on every corpus, and the
    32-bit build with --win32, all in turns round by round; prints the
    ratios per kind and level."""
    programs = []
    for kind, level, archive, gzip_file, _ in corpora:
        key = (kind, level)
        programs.append((key + ("kextra",), lambda a=archive: [kextra, "-tqq", a], None))
        programs.append((key + ("libdeflate",), lambda g=gzip_file: ["libdeflate-gunzip", "-t", g],
                         None))
        if wine:
            programs.append((key + ("kextra.exe",), lambda a=archive: wine.command("-tqq", a),
                             wine.env))
    if wine:
        # The start-ups are subtracted from every kind's runs: three of each
        # per round make their medians steadier.
        for _ in range(START_UP_RUNS):
            programs.append((("start-up", 0, "kextra"),
                             lambda: wine.native_start_up_command(kextra), None))
            programs.append((("start-up", 0, "kextra.exe"), wine.start_up_command, wine.env))
    walls = {name: [] for name, _, _ in programs}
    peaks = {name: 0 for name, _, _ in programs}
    start_up_runs = START_UP_RUNS * runs
    for run in range(runs):
        # Every other round in the opposite order, so that neither side of
        # a pair always runs first.
        for name, make_command, env in (programs if run % 2 == 0 else programs[::-1]):
            wall, peak, status = run_once(make_command(), env=env)
            if status != 0 and run == 0:
                print("  %s exited with status %d" % (" ".join(map(str, name)), status))
            walls[name].append(wall)
            peaks[name] = max(peaks[name], peak)
    median = {name: statistics.median(w) for name, w in walls.items()}
    header = "  %-16s %5s %9s %10s %7s %9s" % ("kind", "level", "kextra s", "libdeflate",
                                               "ratio", "peak MiB")
    if wine:
        header += " %9s %11s" % ("32/64-bit", "quartiles")
        native_start = median[("start-up", 0, "kextra")]
        wine_start = median[("start-up", 0, "kextra.exe")]
        print("  start-up (median of %d, testing one stored byte): kextra %.4f s, kextra.exe "
              "under Wine %.4f s (quartiles %.4f to %.4f)" % (
                  start_up_runs, native_start, wine_start,
                  *quartiles(walls[("start-up", 0, "kextra.exe")])))
    print(header)
    worst = 0.0
    for kind, level, _, _, total in corpora:
        k, d = median[(kind, level, "kextra")], median[(kind, level, "libdeflate")]
        worst = max(worst, k / d)
        line = "  %-16s %5d %9.3f %10.3f %7.2f %9.1f" % (
            kind, level, k, d, k / d, peaks[(kind, level, "kextra")] / 1024.0)
        if wine:
            line += " %9.2f" % ((median[(kind, level, "kextra.exe")] - wine_start) /
                                (k - native_start))
            # The same ratio round by round (each round's two runs less the
            # start-up medians): how far the rounds spread around it.
            each = [(w - wine_start) / (n - native_start) for w, n in
                    zip(walls[(kind, level, "kextra.exe")], walls[(kind, level, "kextra")])]
            line += "  %4.2f-%4.2f" % quartiles(each)
        print(line)
    print("  worst kextra / libdeflate ratio: %.2f (goal: at most 1.15)" % worst)


def quartiles(values):
    """The lower and upper quartiles of values (the median of each half)."""
    ordered = sorted(values)
    half = len(ordered) // 2
    return (statistics.median(ordered[:max(half, 1)]),
            statistics.median(ordered[len(ordered) - max(half, 1):]))


TESTZIP = ("import sys, zipfile\n"
           "bad = zipfile.ZipFile(sys.argv[1]).testzip()\n"
           "sys.exit(1 if bad is not None else 0)\n")
TIME = "/usr/bin/time"


def run_once(command, cwd=None, env=None):
    """Runs a command and returns (wall seconds, peak resident KiB, status).
    The peak comes from GNU time when it is installed: a child forked
    straight from this Python process would count Python's own pages until
    it executes the program."""
    peak_file = None
    if os.path.exists(TIME):
        fd, peak_file = tempfile.mkstemp(prefix="kex-bench-rss-")
        os.close(fd)
        command = [TIME, "-f", "%M", "-o", peak_file] + command
    started = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=null,
                                stderr=null)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - started
    peak = usage.ru_maxrss
    if peak_file:
        with open(peak_file) as f:
            lines = f.read().split()
        os.unlink(peak_file)
        peak = int(lines[-1]) if lines else peak
    return wall, peak, os.waitstatus_to_exitcode(status)


def measure(programs, runs, results):
    """Times each program runs times, taking them in turns so that a slow
    spell of the machine falls on all of them alike.  programs: (name,
    make_command, setup or None, environment or None)."""
    walls = {name: [] for name, _, _, _ in programs}
    peaks = {name: [] for name, _, _, _ in programs}
    for run in range(runs):
        for name, make_command, setup, env in programs:
            if setup:
                setup()
            wall, peak, status = run_once(make_command(), env=env)
            if status != 0 and run == 0:
                print("  %-22s exited with status %d" % (name, status))
            walls[name].append(wall)
            peaks[name].append(peak)
    for name, _, _, _ in programs:
        results[name] = (statistics.median(walls[name]), max(peaks[name]))
        print("  %-22s median %7.3f s   peak %8.1f MiB   (runs: %s)" % (
            name, results[name][0], results[name][1] / 1024.0,
            " ".join("%.3f" % w for w in walls[name])), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=250)
    parser.add_argument("--corpus", default=os.path.join(tempfile.gettempdir(), "kex-bench",
                                                         "inflate-corpus.zip"))
    parser.add_argument("--build", default=os.path.join(TOP, "build-bench"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--win32", help="also time this kextra.exe under Wine")
    parser.add_argument("--kind-megabytes", type=int,
                        help="input of each kind of the per-kind corpus (default 24, "
                        "100 with --win32)")
    parser.add_argument("--kinds-only", action="store_true",
                        help="only the per-kind corpus")
    args = parser.parse_args()

    if not args.no_build:
        subprocess.run([os.path.join(TOP, "scripts", "build.sh"), os.path.relpath(args.build, TOP),
                        "-DCMAKE_BUILD_TYPE=Release", "-DKEX_TESTS=OFF"], check=True,
                       stdout=subprocess.DEVNULL)
    kextra = os.path.join(args.build, "kextra")
    os.makedirs(os.path.dirname(args.corpus), exist_ok=True)
    for tool in ("7zz", "bsdtar", "libdeflate-gunzip"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is missing: apt-get install 7zip libarchive-tools "
                             "libdeflate-tools" % tool)
    if not args.kinds_only:
        whole_corpus(args, kextra)
    print("the corpus by kind (zlib levels %s), %d runs each, in turns:" % (
        " and ".join(map(str, LEVELS)), args.runs))
    # Under Wine a run starts some 40 ms late, and that start-up varies by
    # a few milliseconds from run to run: with 24 MB of each kind the runs
    # of the 32-bit build (10 to 50 ms of work) would hardly outweigh it.
    if args.kind_megabytes is None:
        args.kind_megabytes = 100 if args.win32 else 24
    corpora = kind_corpora(os.path.dirname(args.corpus), args.kind_megabytes)
    wine = WineTiming(args.win32) if args.win32 else None
    measure_kinds(kextra, corpora, args.runs, wine)
    if wine:
        wine.close()
    return 0


def whole_corpus(args, kextra):
    """The 250 MB corpus against every peer, testing and extracting."""
    count, total = make_corpus(args.corpus, args.megabytes)
    archive = args.corpus
    print("corpus: %s, %d members, %.1f MB uncompressed, %.1f MB archive" % (
        archive, count, total / 1e6, os.path.getsize(archive) / 1e6))
    gzip_file = os.path.splitext(archive)[0] + ".gz"
    make_gzip(archive, gzip_file)

    results = {}
    print("test (%d runs each, in turns):" % args.runs)
    wine = WineTiming(args.win32) if args.win32 else None
    programs = [
        ("kextra -tqq", lambda: [kextra, "-tqq", archive], None, None),
        ("libdeflate-gunzip -t", lambda: ["libdeflate-gunzip", "-t", gzip_file], None, None),
    ]
    if wine:
        programs += [
            ("kextra.exe -tqq (Wine)", lambda: wine.command("-tqq", archive), None, wine.env),
            ("kextra start-up", lambda: wine.native_start_up_command(kextra), None, None),
            ("kextra.exe start-up", wine.start_up_command, None, wine.env),
        ]
    programs += [
        ("7zz t -mmt1", lambda: ["7zz", "t", "-mmt1", archive], None, None),
        ("bsdtar -xOf", lambda: ["bsdtar", "-xOf", archive], None, None),
        ("zipfile.testzip", lambda: [sys.executable, "-c", TESTZIP, archive], None, None),
    ]
    measure(programs, args.runs, results)
    if wine:
        wine.close()

    target = tempfile.mkdtemp(prefix="kex-bench-x-", dir=os.path.dirname(archive))

    def fresh():
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)

    print("extract to disk (%d runs each, in turns):" % args.runs)
    measure([("kextra -d", lambda: [kextra, "-qq", archive, "-d", target], fresh, None),
             ("7zz x -mmt1", lambda: ["7zz", "x", "-mmt1", "-y", "-o" + target, archive], fresh,
              None)], args.runs, results)
    shutil.rmtree(target, ignore_errors=True)

    print("ratios (kextra / peer, below 1 is faster):")
    k_test = results["kextra -tqq"][0]
    for peer in ("libdeflate-gunzip -t", "7zz t -mmt1", "bsdtar -xOf", "zipfile.testzip"):
        print("  kextra -tqq / %-22s %.2f" % (peer, k_test / results[peer][0]))
    print("  kextra -d / %-24s %.2f" % ("7zz x -mmt1",
                                        results["kextra -d"][0] / results["7zz x -mmt1"][0]))
    if wine:
        wine_test = results["kextra.exe -tqq (Wine)"][0]
        print("  kextra.exe -tqq (Wine) / kextra -tqq   %.2f" % (wine_test / k_test))
        print("    less start-up                        %.2f" % (
            (wine_test - results["kextra.exe start-up"][0]) /
            (k_test - results["kextra start-up"][0])))
    print("throughput of kextra -tqq: %.0f MB/s of output" % (total / 1e6 / k_test))


if __name__ == "__main__":
    sys.exit(main())
