"""Round trips of the legacy methods through kextra: data of fixed seeds
and sizes (0, 1, around 2,048, 4,096, 8,192, 32,768 and 65,536 bytes, and a
few MB), random and structured, shrunk, reduced (factors 1 to 4) and
imploded (both dictionaries, with and without the literal tree) by the
project's own encoders, then tested and extracted by kextra byte for byte.
Under Wine (KEX_TARGET=windows) one archive of every method with the
smaller sizes is enough: each kextra.exe start costs a fraction of a
second.  7-Zip, an independent reader of Shrink and Implode, extracts the
same archives byte for byte, so the encoders follow the format and not
merely our decoders."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WINDOWS, TempDir, check, run, run_module, skip  # noqa: E402
from legacy_archives import KINDS, LEGACY_METHODS, make_zip, words, runs, random_bytes  # noqa: E402

SIZES = [0, 1, 2047, 2048, 2049, 4096, 8192, 32768, 65536]


def extract_and_compare(archive, members, d):
    r = run(["-t", archive])
    check(r.status == 0 and r.err == b"", repr(r)[:3000])
    check(r.out.count(b" OK\n") == len(members), repr(r)[:3000])
    out = os.path.join(d, "out")
    r = run(["-qq", archive, "-d", out])
    check(r.status == 0 and r.out == b"" and r.err == b"", repr(r)[:3000])
    for method, name, data in members:
        with open(os.path.join(out, name), "rb") as f:
            got = f.read()
        if got != data:
            at = next((i for i, (a, b) in enumerate(zip(got, data)) if a != b),
                      min(len(got), len(data)))
            raise AssertionError("%s (%s): %d bytes, %d expected, first difference at %d" %
                                 (name, method, len(got), len(data), at))


def test_every_method_every_size():
    seed = 1
    members = []
    for method in LEGACY_METHODS:
        for kind, make in KINDS.items():
            for size in SIZES if not WINDOWS else [0, 1, 2048, 8192, 65536]:
                seed += 1
                members.append((method, "%s/%s_%d.bin" % (method, kind, size), make(size, seed)))
    with TempDir() as d:
        archive = make_zip(os.path.join(d, "sizes.zip"), members)
        extract_and_compare(archive, members, d)


def test_a_few_megabytes_of_each_method():
    if WINDOWS:
        # One large member is enough to wrap the 32-bit build's windows;
        # the native suites decode the others.
        methods = ["implode8k-lit"]
    else:
        methods = LEGACY_METHODS
    data = words(1 << 20, 5) + random_bytes(1 << 19, 6) + runs(1 << 20, 7) + words(1 << 19, 8)
    members = [(m, "large_%s.bin" % m, data) for m in methods]
    with TempDir() as d:
        archive = make_zip(os.path.join(d, "large.zip"), members)
        extract_and_compare(archive, members, d)


def test_seven_zip_reads_our_shrink_and_implode():
    seven = shutil.which("7zz")
    if seven is None:
        skip("7zz (Debian package 7zip) is not installed")
    if WINDOWS:
        skip("the native suites run the check of the encoders")
    methods = ["shrink", "implode", "implode-lit", "implode8k", "implode8k-lit"]
    members = []
    for method in methods:
        for kind, make in KINDS.items():
            for size in [0, 1, 2048, 65536]:
                members.append((method, "%s/%s_%d.bin" % (method, kind, size),
                                make(size, size + len(members))))
    members.append(("shrink", "large.bin", words(1 << 20, 3) + random_bytes(1 << 19, 4)))
    with TempDir() as d:
        archive = make_zip(os.path.join(d, "peer.zip"), members)
        out = os.path.join(d, "out")
        proc = subprocess.run([seven, "x", "-y", "-o" + out, archive], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        check(proc.returncode == 0, proc.stdout.decode("latin-1")[-3000:])
        for method, name, data in members:
            with open(os.path.join(out, name), "rb") as f:
                check(f.read() == data, "7zz: %s (%s) differs" % (name, method))


if __name__ == "__main__":
    run_module(globals())
