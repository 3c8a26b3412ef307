"""Deflated members end to end: the PKZIP 2.04 conformance archives extract
to the bytes PKZIP stored, archives written by Python's zipfile and by 7-Zip at several
levels extract byte-identical, and damaged Deflate data ends with the
inflate messages and statuses."""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (KEXTRA, PKZIP, TempDir, check, conformance_archives, expect, run,  # noqa: E402
                     run_module)


def reference_members(stored):
    with zipfile.ZipFile(stored) as z:
        return {i.filename.lower(): z.read(i) for i in z.infolist()}


def extract_and_compare(archive, expected, label):
    with TempDir() as d:
        r = run(["-qq", archive, "-d", d])
        check(r.status == 0 and r.out == b"" and r.err == b"", "%s: %r" % (label, r))
        for name, data in expected.items():
            path = os.path.join(d, name)
            check(os.path.isfile(path), "%s: %s missing" % (label, name))
            with open(path, "rb") as f:
                check(f.read() == data, "%s: %s differs" % (label, name))


def test_pkzip_deflated_archives():
    stored, normal, maximum = conformance_archives(
        PKZIP, ["PKZ204E0.ZIP", "PKZ204EN.ZIP", "PKZ204EX.ZIP"])
    reference = reference_members(stored)
    check(len(reference) == 15, "PKZ204E0.ZIP holds %d members" % len(reference))
    for archive in (normal, maximum):
        name = os.path.basename(archive)
        with zipfile.ZipFile(archive) as z:
            # PKZIP 2.04 stores the members of 14 bytes and less.
            check(sum(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()) == 8, name)
        expect("inflate_test_" + name.split(".")[0].lower(), run(["-t", archive]),
               replace={PKZIP: "PKZIP"})
        extract_and_compare(archive, reference, name)


def sample_files():
    """Text, a real binary, incompressible bytes, an empty file, one
    repeated byte; several exceed the 32 KiB window."""
    rng = random.Random(1951)
    words = [bytes(rng.choice(b"etaoinshrdlucmfwyp") for _ in range(rng.randint(1, 9)))
             for _ in range(400)]
    text = b"\n".join(b" ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))
                      for _ in range(6000)) + b"\n"
    with open(KEXTRA, "rb") as f:
        binary = f.read(600000)
    return {
        "text.txt": text,
        "binary.bin": binary,
        "random.bin": bytes(rng.getrandbits(8) for _ in range(150000)),
        "empty.txt": b"",
        "repeat.bin": b"\xa5" * 200000,
        "small.txt": b"a short member, which zipfile writes as one fixed block\n",
    }


def test_zipfile_levels_extract_identical():
    files = sample_files()
    with TempDir() as d:
        for level in (1, 6, 9):
            archive = os.path.join(d, "level%d.zip" % level)
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=level) as z:
                for name, data in files.items():
                    z.writestr(name, data)
            r = run(["-t", archive])
            check(r.status == 0 and r.err == b"", repr(r))
            check(r.out.splitlines()[-1] == b"No errors detected in compressed data of %s." %
                  archive.encode(), repr(r))
            extract_and_compare(archive, files, "zipfile level %d" % level)


def test_7zip_levels_extract_identical():
    files = sample_files()
    with TempDir() as d:
        source = os.path.join(d, "src")
        os.makedirs(source)
        for name, data in files.items():
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        for level in (1, 5, 9):
            archive = os.path.join(d, "mx%d.zip" % level)
            subprocess.run(["7zz", "a", "-tzip", "-mx=%d" % level, archive] + sorted(files),
                           cwd=source, check=True, stdout=subprocess.DEVNULL)
            with zipfile.ZipFile(archive) as z:
                check(any(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()), archive)
            r = run(["-t", archive])
            check(r.status == 0 and r.err == b"", repr(r))
            extract_and_compare(archive, files, "7zz -mx=%d" % level)


# Damaged Deflate data in an archive written here: members whose data are
# the given raw streams, with the CRC-32 and size of what they should give.
def raw_deflate_members_zip(path, members):
    body, central = b"", b""
    for name, stream, data in members:
        name = name.encode()
        crc, size = zlib.crc32(data), len(data)
        central += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, 8, 0, 0x21, crc,
                               len(stream), size, len(name), 0, 0, 0, 0, 0, len(body)) + name
        body += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, 8, 0, 0x21, crc, len(stream),
                            size, len(name), 0) + name + stream
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(members), len(members),
                      len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + central + end)
    return path


def raw_deflate_zip(path, name, stream, data=b""):
    return raw_deflate_members_zip(path, [(name, stream, data)])


def bits_to_bytes(bits):
    out = bytearray()
    for i in range(0, len(bits), 8):
        out.append(sum(b << k for k, b in enumerate(bits[i:i + 8])))
    return bytes(out)


def put(bits, value, n):
    bits += [(value >> i) & 1 for i in range(n)]


def dynamic_stream(literal_length, distance_length):
    """A dynamic block giving all 257 literal/length symbols one length and
    its one distance symbol another (each 0 or 9), then zeros."""
    bits = []
    put(bits, 1, 1)
    put(bits, 2, 2)
    put(bits, 0, 5)            # 257 literal/length codes
    put(bits, 0, 5)            # 1 distance code
    put(bits, 15, 4)           # 19 code-length codes
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    cl = {9: 1, 0: 1}          # code-length symbol 0 is code 0, symbol 9 code 1
    for s in order:
        put(bits, cl.get(s, 0), 3)
    bits += [1 if literal_length else 0] * 257
    bits += [1 if distance_length else 0]
    bits += [0] * 16
    return bits_to_bytes(bits)


def put_code(bits, code, n):
    """A Huffman code, sent from its most significant bit."""
    bits += [(code >> i) & 1 for i in reversed(range(n))]


def distance_too_far_stream():
    """A fixed block: the literal 'a', then a match of length 3 at distance
    5, which reaches before the member's first byte."""
    bits = []
    put(bits, 1, 1)
    put(bits, 1, 2)
    put_code(bits, 0x30 + ord("a"), 8)
    put_code(bits, 1, 7)       # length symbol 257: 3
    put_code(bits, 4, 5)       # distance symbol 4: 5 and 6, one extra bit
    put(bits, 0, 1)
    put_code(bits, 0, 7)       # end of block
    return bits_to_bytes(bits)


def test_damaged_deflate_data():
    text = b"".join(b"line %d of a member that will be cut short\n" % i for i in range(3000))
    whole = zlib.compress(text, 6)[2:-4]
    cases = [
        ("block_type_3", b"\x07", b"x"),
        ("stored_nlen", b"\x01\x05\x00\x00\x00hello", b"hello"),
        # 257 codes of 9 bits own half the code space.
        ("incomplete_l_tree", dynamic_stream(9, 0), b"x"),
        # No literal/length codes at all, and an incomplete distance code.
        ("no_literal_codes", dynamic_stream(0, 9), b"x"),
        ("cut_short", whole[:len(whole) // 2], text),
        ("distance_too_far", distance_too_far_stream(), b"aaaa"),
    ]
    with TempDir() as d:
        for label, stream, data in cases:
            archive = raw_deflate_zip(os.path.join(d, label + ".zip"), "member.txt", stream, data)
            expect("inflate_damaged_" + label, run(["-t", archive]), replace={d: "TMP"})
            expect("inflate_damaged_%s_qq" % label, run(["-tqq", archive]), replace={d: "TMP"})
        # The same member twice in one run: the second finds the first's
        # bytes in the window and must end exactly as the first did.
        stream = distance_too_far_stream()
        archive = raw_deflate_members_zip(os.path.join(d, "twice.zip"),
                                          [("one.txt", stream, b"aaaa"),
                                           ("two.txt", stream, b"aaaa")])
        expect("inflate_damaged_distance_too_far_twice", run(["-t", archive]), replace={d: "TMP"})
        # Extraction to disk reports the same and leaves the run's status.
        archive = os.path.join(d, "cut_short.zip")
        r = run([archive, "-d", os.path.join(d, "out")])
        check(r.status == 2, repr(r))
        check(b"invalid compressed data for inflate format" in r.err, repr(r))


if __name__ == "__main__":
    if shutil.which("7zz") is None:
        print("7zz is missing: run scripts/install-deps.sh")
        sys.exit(1)
    run_module(globals())
