"""Deflate64 (method 9): archives written by 7-Zip of random, text and
long-run data extract and test byte for byte, and their streams are checked
to hold distance symbols 30 and 31 (a small decoder here reads the
symbols); 7-Zip writes no match longer than 257 bytes, so length symbol 285
comes in a stream written here (a small encoder of fixed blocks), which
7-Zip vouches for; damaged streams end with a message and a status;
a member that claims a smaller size than its stream holds stops at that
size; a member of version 2.0 or less that names method 9 is passed over
as before."""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (TempDir, check, expect, run, run_module, skip, stored_members,  # noqa: E402
                     write_file)

DOS_TIME, DOS_DATE = 0x7000, (22 << 9) | (3 << 5) | 1

LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
               99, 115, 131, 163, 195, 227, 3]
LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5,
                5, 16]
DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153]
DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11,
                  11, 12, 12, 13, 13, 14, 14]


def need_7zz():
    if shutil.which("7zz") is None:
        skip("7zz is missing (scripts/install-deps.sh installs it)")


class BitReader:
    def __init__(self, data):
        self.value = int.from_bytes(data, "little")
        self.pos = 0

    def bits(self, n):
        v = (self.value >> self.pos) & ((1 << n) - 1)
        self.pos += n
        return v


def code_table(lengths):
    """{(length, code read first bit first): symbol} of a canonical code."""
    table, code = {}, 0
    for length in range(1, 16):
        for s, n in enumerate(lengths):
            if n == length:
                table[(length, int(format(code, "0%db" % length)[::-1], 2))] = s
                code += 1
        code <<= 1
    return table


def symbol(reader, table):
    code = 0
    for length in range(1, 16):
        code |= reader.bits(1) << (length - 1)
        if (length, code) in table:
            return table[(length, code)]
    raise ValueError("no code")


def deflate64_symbols(stream):
    """The data of a Deflate64 stream and the set of its length and distance
    symbols (length symbols as 257..285, distances as 0..31)."""
    r, out, used = BitReader(stream), bytearray(), set()
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    while True:
        last, kind = r.bits(1), r.bits(2)
        if kind == 0:
            r.pos = (r.pos + 7) & ~7
            n = r.bits(16)
            r.bits(16)
            out += bytes(r.bits(8) for _ in range(n))
        else:
            if kind == 1:
                lit = code_table([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
                dist = code_table([5] * 32)
            else:
                hlit, hdist, hclen = r.bits(5) + 257, r.bits(5) + 1, r.bits(4) + 4
                cl = [0] * 19
                for i in range(hclen):
                    cl[order[i]] = r.bits(3)
                cl_table, lengths = code_table(cl), []
                while len(lengths) < hlit + hdist:
                    s = symbol(r, cl_table)
                    if s < 16:
                        lengths.append(s)
                    elif s == 16:
                        lengths += [lengths[-1]] * (3 + r.bits(2))
                    else:
                        lengths += [0] * (3 + r.bits(3) if s == 17 else 11 + r.bits(7))
                lit, dist = code_table(lengths[:hlit]), code_table(lengths[hlit:])
            while True:
                s = symbol(r, lit)
                if s < 256:
                    out.append(s)
                    continue
                if s == 256:
                    break
                length = LENGTH_BASE[s - 257] + r.bits(LENGTH_EXTRA[s - 257])
                d = symbol(r, dist)
                distance = DISTANCE_BASE[d] + r.bits(DISTANCE_EXTRA[d])
                used.update((s, d))
                for _ in range(length):
                    out.append(out[-distance])
        if last:
            return bytes(out), used


def member_streams(archive):
    """{name: compressed bytes} of the members of a ZIP archive."""
    return {info.filename: (info.compress_type, stored)
            for info, _, stored in stored_members(archive)}


def samples():
    rng = random.Random(64)
    words = [bytes(rng.choice(b"etaoinshrdlucmfwyp") for _ in range(rng.randint(1, 9)))
             for _ in range(400)]
    text = bytearray()
    while len(text) < 120000:
        text += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    # Long runs and far repeats: 100,000 zeros, and a random block seen
    # again 40,000 and 60,000 bytes later (distances beyond 32 KiB).
    block = rng.randbytes(10000)
    runs = (bytes(100000) + block + rng.randbytes(30000) + block + b"a" * 50000 + block)
    # Random bytes of 7 bits, so that 7-Zip compresses rather than stores
    # them, with a far repeat.
    noise = bytearray(b & 0x7F for b in rng.randbytes(80000))
    noise[60000:70000] = noise[5000:15000]
    return {"text.txt": bytes(text), "runs.bin": runs, "noise.bin": bytes(noise)}


def seven_zip(folder, files, name="d64.zip"):
    for n, data in files.items():
        write_file(os.path.join(folder, n), data)
    archive = os.path.join(folder, name)
    subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", "-mx=9", "-mtc=off", archive] +
                   sorted(files), cwd=folder, stdout=subprocess.DEVNULL, check=True)
    for n in files:
        os.remove(os.path.join(folder, n))
    return archive


def method_zip(members, version=21):
    """An archive of members (name, method, compressed bytes, data, size)
    with the CRC-32 of data and the declared size (len(data) when None)."""
    local = central = b""
    for name, method, packed, data, size in members:
        name = name.encode()
        size = len(data) if size is None else size
        fields = (version, 0, method, DOS_TIME, DOS_DATE, zlib.crc32(data), len(packed), size,
                  len(name))
        offset = len(local)
        local += b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", *fields, 0) + name + packed
        central += b"PK\x01\x02" + struct.pack("<BBHHHHHIIIHHHHHII", 20, 3, *fields, 0, 0, 0, 0,
                                               0o100644 << 16, offset) + name
    return (local + central + b"PK\x05\x06" +
            struct.pack("<HHHHIIH", 0, 0, len(members), len(members), len(central), len(local), 0))


def test_archives_of_7zip_extract_byte_for_byte():
    need_7zz()
    files = samples()
    with TempDir() as d:
        archive = seven_zip(d, files)
        used = set()
        for name, (method, stream) in member_streams(archive).items():
            check(method == 9, "%s: method %d" % (name, method))
            data, symbols = deflate64_symbols(stream)
            check(data == files[name], "%s: the symbols here do not give the data" % name)
            used |= symbols
        check({30, 31} <= used, "distance symbols 30 and 31 not both used: %r" % sorted(used))
        expect("deflate64_test", run(["-t", archive]), replace={d: "DIR"})
        with TempDir() as out:
            r = run(["-qq", archive, "-d", out])
            check(r.status == 0 and r.out == b"" and r.err == b"", repr(r))
            for name, data in files.items():
                with open(os.path.join(out, name), "rb") as f:
                    check(f.read() == data, "%s differs" % name)
        r = run(["-p", archive, "runs.bin"], raw_out=True)
        check(r.status == 0 and r.out == files["runs.bin"], "-p differs")


class BitWriter:
    def __init__(self):
        self.value, self.count = 0, 0

    def bits(self, value, n):
        self.value |= value << self.count
        self.count += n

    def code(self, code, n):
        # Huffman codes go first bit (the most significant) first.
        self.bits(int(format(code, "0%db" % n)[::-1], 2), n)

    def literal_length(self, s):
        if s < 144:
            self.code(0x30 + s, 8)
        elif s < 256:
            self.code(0x190 + s - 144, 9)
        elif s < 280:
            self.code(s - 256, 7)
        else:
            self.code(0xC0 + s - 280, 8)

    def data(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def fixed_block_stream(tokens):
    """A Deflate64 stream of one fixed block: tokens are literal bytes
    (int) or (length, distance, long), long giving the length as symbol
    285; it returns the stream and its data."""
    w, out = BitWriter(), bytearray()
    w.bits(1, 1)
    w.bits(1, 2)
    for t in tokens:
        if isinstance(t, int):
            w.literal_length(t)
            out.append(t)
            continue
        length, distance, long = t
        if long:
            w.literal_length(285)
            w.bits(length - 3, 16)
        else:
            i = max(k for k in range(28) if LENGTH_BASE[k] <= length)
            w.literal_length(257 + i)
            w.bits(length - LENGTH_BASE[i], LENGTH_EXTRA[i])
        d = max(k for k in range(32) if DISTANCE_BASE[k] <= distance)
        w.code(d, 5)
        w.bits(distance - DISTANCE_BASE[d], DISTANCE_EXTRA[d])
        for _ in range(length):
            out.append(out[-distance])
    w.literal_length(256)
    return w.data(), bytes(out)


def test_long_matches_and_far_distances_of_a_fixed_block():
    rng = random.Random(285)
    tokens = list(rng.randbytes(70000))
    tokens += [(65538, 1, True), (300, 60000, True), (3, 65536, True), (100, 40000, False),
               (258, 33000, False), (258, 65536, False), ord("x"), (65538, 65536, True),
               (40000, 32769, True), (5000, 49153, True)]
    tokens += list(rng.randbytes(100)) + [(65538, 2, True)]
    packed, data = fixed_block_stream(tokens)
    decoded, used = deflate64_symbols(packed)
    check(decoded == data and {285, 30, 31} <= used, "the encoder here is wrong")
    archive_bytes = method_zip([("long.bin", 9, packed, data, None)])
    with TempDir() as d:
        archive = write_file(os.path.join(d, "long.zip"), archive_bytes)
        if shutil.which("7zz"):
            oracle = subprocess.run(["7zz", "t", archive], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            check(oracle.returncode == 0 and b"Everything is Ok" in oracle.stdout,
                  oracle.stdout.decode("latin-1"))
        expect("deflate64_long_matches", run(["-t", archive]), replace={d: "DIR"})
        r = run(["-p", archive], raw_out=True)
        check(r.status == 0 and r.out == data, "-p differs: status %d" % r.status)


def test_damaged_streams_end_with_a_message_and_a_status():
    need_7zz()
    files = samples()
    with TempDir() as d:
        archive = seven_zip(d, files)
        streams = member_streams(archive)
        members = []
        for name in ("runs.bin", "text.txt"):
            packed, data = streams[name][1], files[name]
            middle = bytearray(packed)
            for k in range(len(packed) // 2, len(packed) // 2 + 16):
                middle[k] ^= 0x55
            members += [("%s-short" % name, 9, packed[:len(packed) // 2], data, None),
                        ("%s-head" % name, 9, packed[:12], data, None),
                        ("%s-changed" % name, 9, bytes(middle), data, None)]
        members += [("garbage", 9, bytes(range(256)) * 4, b"x" * 1000, None),
                    # A fixed block whose first match (length 3, distance
                    # symbol 31) reaches before the member's first byte.
                    ("far-back", 9, bytes([0x03, 0x7E, 0x00]), b"abc", None)]
        damaged = write_file(os.path.join(d, "damaged.zip"), method_zip(members))
        expect("deflate64_damaged", run(["-t", damaged]), replace={d: "DIR"})
        with TempDir() as out:
            r = run(["-q", damaged, "-d", out])
            expect("deflate64_damaged_quiet", r, replace={d: "DIR", out: "OUT"})


def test_a_member_that_claims_less_stops_at_its_size():
    # 64 MiB of zeros in a few hundred kilobytes, declared as 1000 bytes.
    need_7zz()
    zeros = bytes(64 << 20)
    with TempDir() as d:
        archive = seven_zip(d, {"zeros": zeros})
        packed = member_streams(archive)["zeros"][1]
        bombs = write_file(os.path.join(d, "bomb.zip"),
                           method_zip([("bomb", 9, packed, zeros[:1000], 1000)]))
        expect("deflate64_bomb", run(["-t", bombs]), replace={d: "DIR"})
        with TempDir() as out:
            run(["-qq", bombs, "-d", out])
            size = os.path.getsize(os.path.join(out, "bomb"))
            check(size == 1000, "%d bytes written" % size)


def test_a_member_of_version_2_0_is_passed_over():
    # Version 2.0 has no method 9: the member is skipped as before.
    packed = bytes([0x4B, 0x04, 0x00])  # a fixed block of the literal "a"
    archive_bytes = method_zip([("old", 9, packed, b"a", None)], version=20)
    with TempDir() as d:
        archive = write_file(os.path.join(d, "old.zip"), archive_bytes)
        r = run(["-t", archive])
        check(r.status == 1 and b"skipping: old" in r.err and b"compression method 9" in r.err,
              repr(r))


if __name__ == "__main__":
    run_module(globals())
