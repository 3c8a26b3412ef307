"""Shrunk, reduced and imploded members end to end: every member of the
PKZIP 0.8 and 1.10 fixtures extracts to the bytes PKZIP 2.04 stored, the
benchmark archives test clean (both skipped, with the reason, where those
archives are absent), damaged members of our own encoders' archives fail
their checks, and the messages and statuses of imploded members whose
compressed size does not fit their data."""
import os
import re
import struct
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BENCH_ARCHIVES, BENCH_DATA, PKZIP, TempDir, check,  # noqa: E402
                     conformance_archives, expect, run, run_module)
from legacy_archives import METHOD_NUMBER, make_zip, runs, words  # noqa: E402

LEGACY_ARCHIVES = ["PKZ80A1.ZIP", "PKZ80B1.ZIP", "PKZ80B2.ZIP", "PKZ80B3.ZIP", "PKZ80B4.ZIP",
                   "PKZ110EI.ZIP"]


def reference_members():
    with zipfile.ZipFile(os.path.join(PKZIP, "PKZ204E0.ZIP")) as z:
        return {i.filename.lower(): z.read(i) for i in z.infolist()}


def test_pkzip_archives_extract_byte_exact():
    conformance_archives(PKZIP, ["PKZ204E0.ZIP"] + LEGACY_ARCHIVES)
    reference = reference_members()
    for name in LEGACY_ARCHIVES:
        archive = os.path.join(PKZIP, name)
        expect("legacy_test_" + name.split(".")[0].lower(), run(["-t", archive]),
               replace={PKZIP: "PKZIP"})
        with TempDir() as d:
            r = run(["-qq", archive, "-d", d])
            check(r.status == 0 and r.out == b"" and r.err == b"", repr(r))
            found = sorted(os.listdir(d))
            check(found == sorted(reference), "%s: members %s" % (name, found))
            for member, data in reference.items():
                with open(os.path.join(d, member), "rb") as f:
                    check(f.read() == data, "%s: %s differs" % (name, member))


def test_benchmark_archives_test_clean():
    conformance_archives(BENCH_DATA, BENCH_ARCHIVES)
    for name in ["hw_shrink.zip", "hw_reduce.zip", "hw_implode.zip"]:
        r = run(["-t", os.path.join(BENCH_DATA, name)])
        lines = r.out.splitlines()
        check(r.status == 0 and r.err == b"", repr(r)[:2000])
        check(sum(line.endswith(b" OK") for line in lines) == 831, "%s: not 831 OK lines" % name)
        check(lines[-1] == b"No errors detected in compressed data of %s." %
              os.path.join(BENCH_DATA, name).encode(), lines[-1])


# A small implode writer: uniform trees (8-bit literal codes, 6-bit length
# and distance codes), whose canonical code of symbol s is s itself; implode
# stores the codes inverted, highest bit first.
class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> i) & 1 for i in range(n)]

    def code(self, value, n):
        self.bits += [((value >> i) & 1) ^ 1 for i in reversed(range(n))]

    def data(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(bits[i + k] << k for k in range(8)) for i in range(0, len(bits), 8))


def describe(count, length):
    runs = [((min(16, count - i) - 1) << 4) | (length - 1) for i in range(0, count, 16)]
    return bytes([len(runs) - 1] + runs)


def implode(text, three_trees=True):
    """Literals only, 4 KiB dictionary."""
    w = BitWriter()
    for b in text:
        w.put(1, 1)
        if three_trees:
            w.code(b, 8)
        else:
            w.put(b, 8)
    trees = (describe(256, 8) if three_trees else b"") + describe(64, 6) + describe(64, 6)
    return trees + w.data()


def zip_member(name, method, flags, data, size, crc, stored_size=None):
    """One member with its local header, central header and end record."""
    name = name.encode()
    csize = len(data) if stored_size is None else stored_size
    local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 10, flags, method, 0, 0x2C21, crc, csize,
                                        size, len(name), 0) + name + data
    central = b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 10, 10, flags, method, 0, 0x2C21,
                                          crc, csize, size, len(name), 0, 0, 0, 0, 0, 0) + name
    return local + central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central),
                                                           len(local), 0)


TEXT = b"Imploded text, imploded text.\n" * 20


def test_imploded_member_size_checks():
    data = implode(TEXT)
    crc = zlib.crc32(TEXT)
    cases = [
        # name, member data, recorded compressed size
        ("implode_exact", data, None),
        ("implode_trailing_bytes", data + b"\0\0\0", None),
        ("implode_short_size", data + b"\0" * 16, len(data) - 4),
        ("implode_bad_tree", b"\x01" + data[1:], None),
    ]
    with TempDir() as d:
        for name, member, stored in cases:
            archive = os.path.join(d, name + ".zip")
            with open(archive, "wb") as f:
                f.write(zip_member("text.txt", 6, 4, member, len(TEXT), crc, stored))
            expect("legacy_" + name, run(["-t", archive]), replace={d: "TMP"})
            expect("legacy_" + name + "_quiet", run(["-tq", archive]), replace={d: "TMP"})
        # Extraction of a member with trailing bytes keeps its data.
        r = run(["-qq", os.path.join(d, "implode_trailing_bytes.zip"), "-d", d])
        check(r.status == 1, repr(r))
        with open(os.path.join(d, "text.txt"), "rb") as f:
            check(f.read() == TEXT, "trailing-bytes member extracted wrongly")


def test_damaged_members_fail_their_crc():
    """Members of our own encoders, cut short or altered, in archives of
    their own: the size check (a cut member ends short of its declared
    size), the CRC check or explode's own checks report every one."""
    data = words(60000, 11) + runs(40000, 12)
    crc = zlib.crc32(data)
    with TempDir() as d:
        for method_name in ["shrink", "reduce4", "implode"]:
            archive = make_zip(os.path.join(d, method_name + ".zip"),
                               [(method_name, "damaged.dat", data)])
            with zipfile.ZipFile(archive) as z:
                info = z.infolist()[0]
            with open(archive, "rb") as f:
                f.seek(info.header_offset)
                head = f.read(30)
                f.seek(info.header_offset + 30 + struct.unpack("<H", head[26:28])[0] +
                       struct.unpack("<H", head[28:30])[0])
                raw = f.read(info.compress_size)
            method = METHOD_NUMBER[method_name]
            check(info.compress_type == method and info.CRC == crc, method_name)
            for label, damaged in [("cut", raw[:len(raw) // 2]),
                                   ("altered", raw[:100] + bytes([raw[100] ^ 0x40]) + raw[101:])]:
                archive = os.path.join(d, "%s_%d.zip" % (label, method))
                with open(archive, "wb") as f:
                    f.write(zip_member(info.filename, method, info.flag_bits, damaged, len(data),
                                       crc))
                r = run(["-t", archive])
                check(r.status == 2, "%s %s: %r" % (method_name, label, r))
                if method == 6 and label == "cut":
                    # Explode finds the data used up before the member's
                    # size is reached, before any CRC is computed.
                    message = rb"  error:  \d+ bytes required to uncompress to %d bytes;\n" % len(data)
                elif label == "cut":
                    message = rb" bad uncompressed size \d+  \(should be %d\)\n" % len(data)
                else:
                    # Altered data decodes to other bytes, or to another
                    # number of them.
                    message = rb" bad (CRC [0-9a-f]{8}  \(should be %08x\)|uncompressed size \d+  \(should be %d\))\n" % (crc, len(data))
                check(re.search(message, r.err), "%s %s: %r" % (method_name, label, r))


if __name__ == "__main__":
    run_module(globals())
