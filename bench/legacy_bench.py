#!/usr/bin/env python3
"""Shrink, implode and reduce benchmark: `kextra -tqq` on the benchmark
archives of ../shared/bench (831 files, 24,191,618 bytes, written by an
independent ZIP program), side by side with `7zz t -mmt1` where 7-Zip can
read the method.

  hw_shrink.zip   kextra -tqq   against   7zz t -mmt1
  hw_implode.zip  kextra -tqq   against   7zz t -mmt1   (8 KiB, three trees)
  hw_reduce.zip   kextra -tqq   alone (7-Zip has no Reduce decoder)

Each command runs `runs` times (default 9), interleaved; the script checks
once that every run reports no errors, then prints the median wall time,
the throughput in MB/s of decompressed output, and kextra's ratio to 7-Zip
(below 1 is faster), and unreduce's throughput against explode's.  The
goals: kextra at most half 7-Zip's time on shrink and implode, unreduce at
least as fast as explode.

With a third argument, a kextra.exe of the 32-bit Windows build, that
program's `-tqq` is timed too under Wine (the loader started directly in
the build's prefix, see wine_timing.py) and its ratio to the native kextra
printed, as measured and less each side's start-up (both programs testing
an archive of one stored byte, timed in the same rounds).

    python3 bench/legacy_bench.py [path/to/kextra] [runs] [path/to/kextra.exe]

Where ../shared/bench is absent (a fresh clone), the three archives are
written first by the project's own encoders (kex_make_zip beside kextra, or
$KEX_MAKE_ZIP) from some 24 MB of generated text and binary files of fixed
seeds, into a temporary directory; the figures are then of that data.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

from timing import timed_capture
from wine_timing import WineTiming

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmark archives: the folder bench/ beside the conformance archives
# (KEX_CONFORMANCE_DIR, default ../shared/fixtures beside the source tree).
DATA = os.path.join(os.path.dirname(os.path.normpath(
    os.environ.get("KEX_CONFORMANCE_DIR") or os.path.join(HERE, "..", "..", "shared", "fixtures"))),
    "bench")
ARCHIVES = (("hw_shrink.zip", "shrink"), ("hw_implode.zip", "implode8k-lit"),
            ("hw_reduce.zip", "reduce4"))

WORDS = [b"#define ", b"struct ", b"int ", b"const ", b"char ", b"*", b"(", b")", b";\n",
         b"{\n", b"}\n", b"    ", b"return ", b"unsigned ", b"size_t ", b"my $", b" = ",
         b"sub ", b"if ", b"else ", b"/* ", b" */\n", b"_t", b"0x", b"NULL", b", "]


def generated_file(r, size):
    """Text of source-like words, or binary of runs, repeats and noise."""
    out = bytearray()
    if r.random() < 0.6:
        while len(out) < size:
            out += r.choice(WORDS)
            if r.random() < 0.5:
                out += b"%c%d" % (r.choice(b"abcdefghijklmnopqrstuvwxyz"), r.randrange(100))
    else:
        while len(out) < size:
            choice = r.randrange(3)
            if choice == 0:
                out += bytes([r.randrange(256)]) * r.randrange(3, 200)
            elif choice == 1 and len(out) > 1000:
                start = r.randrange(len(out) - 900)
                out += out[start:start + r.randrange(3, 900)]
            else:
                out += r.randbytes(r.randrange(1, 80))
    return bytes(out[:size])


def write_archives(kextra, directory):
    """The three benchmark archives of 300 generated files, 24 MB in all."""
    make_zip = os.environ.get("KEX_MAKE_ZIP", os.path.join(os.path.dirname(kextra), "kex_make_zip"))
    if not os.access(make_zip, os.X_OK):
        sys.exit("%s is absent and kex_make_zip not found at %s" % (DATA, make_zip))
    r = random.Random(831)
    members = []
    for i in range(300):
        path = os.path.join(directory, "file%03d" % i)
        with open(path, "wb") as f:
            f.write(generated_file(r, r.randrange(1000, 160000)))
        members.append("data/file%03d=%s" % (i, path))
    for name, method in ARCHIVES:
        subprocess.run([make_zip, os.path.join(directory, name), method] + members, check=True)
    print("archives written by kex_make_zip from generated data (%s is absent)" % DATA)
    return directory


def output_bytes(archive):
    with zipfile.ZipFile(archive) as z:
        return sum(i.file_size for i in z.infolist())


def main():
    kextra = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(HERE, "..", "build", "kextra"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    win32 = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    if not os.access(kextra, os.X_OK):
        sys.exit("kextra not found at %s (build it first: scripts/build.sh build)" % kextra)
    seven = shutil.which("7zz")
    wine = WineTiming(win32) if win32 else None
    generated = None
    data = DATA
    if not all(os.path.exists(os.path.join(DATA, name)) for name, _ in ARCHIVES):
        generated = tempfile.mkdtemp(prefix="kex-legacy-bench-")
        data = write_archives(kextra, generated)
    try:
        run_all(kextra, runs, seven, wine, data)
    finally:
        if wine:
            wine.close()
        if generated:
            shutil.rmtree(generated, ignore_errors=True)


def run_all(kextra, runs, seven, wine, data):
    print("%-16s %-22s %10s %10s %8s" % ("archive", "program", "median s", "MB/s", "ratio"))
    kextra_medians = {}
    for name, peer in (("hw_shrink.zip", True), ("hw_implode.zip", True), ("hw_reduce.zip", False)):
        archive = os.path.join(data, name)
        size = output_bytes(archive)
        programs = [("kextra -tqq", [kextra, "-tqq", archive])]
        if peer and seven:
            programs.append(("7zz t -mmt1", [seven, "t", "-mmt1", archive]))
        if wine:
            programs.append(("kextra.exe -tqq (Wine)", wine.command("-tqq", archive)))
            programs.append(("kextra start-up", wine.native_start_up_command(kextra)))
            programs.append(("kextra.exe start-up", wine.start_up_command()))
        times = {label: [] for label, _ in programs}
        for run in range(runs):
            for label, command in programs:
                seconds, proc = timed_capture(command, wine.env if ".exe" in label else None)
                if run == 0 and proc.returncode != 0:
                    sys.exit("%s on %s failed (status %d)" % (label, name, proc.returncode))
                times[label].append(seconds)
        base = statistics.median(times["kextra -tqq"])
        kextra_medians[name] = base
        for label, _ in programs:
            median = statistics.median(times[label])
            # 7-Zip: kextra / 7-Zip; the Windows build: kextra.exe / kextra.
            if label == "kextra -tqq":
                ratio = ""
            elif label.startswith("kextra.exe"):
                ratio = "%.2f" % (median / base)
            else:
                ratio = "%.2f" % (base / median)
            if label.endswith("start-up"):
                continue
            print("%-16s %-22s %10.3f %10.1f %8s" % (name, label, median,
                                                      size / median / 1e6, ratio))
        if wine:
            native_start = statistics.median(times["kextra start-up"])
            wine_start = statistics.median(times["kextra.exe start-up"])
            work = statistics.median(times["kextra.exe -tqq (Wine)"]) - wine_start
            print("%-16s %-22s %10.3f %10s %8.2f   (start-up %.0f ms under Wine, %.0f ms native)" % (
                name, "  less start-up", work, "", work / (base - native_start),
                wine_start * 1e3, native_start * 1e3))
    print("unreduce / explode throughput: %.2f" %
          (kextra_medians["hw_implode.zip"] / kextra_medians["hw_reduce.zip"]))


if __name__ == "__main__":
    main()
