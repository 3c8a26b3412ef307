#!/usr/bin/env python3
"""Time against output on damaged members of about 1 MB.

Each member below is about 1 MB of compressed data that a damaged archive
could hold: a real member's start (so its trees, follower sets or codes are
sound; from PKZIP's archives of the conformance folder KEX_CONFORMANCE_DIR,
and for Deflate from zlib when they are absent, the legacy methods then
being left out) followed by pseudo-random bytes, with a declared size of 2 GiB - 1;
and, for Deflate, a sound stream of 1 GB of zeros (the format's largest
expansion).  kextra tests each (-t) several times; the script prints the
median time, the bytes the member decoded to (counted by one extraction),
and the ratio of the time to that of producing the same output from a
stored member (the CRC-32 of every byte, measured on a 64 MB stored member
and scaled).  The goal: every ratio a small constant, i.e. time grows with
input and output only, however the member lies.

Usage: bench/hostile_bench.py [path/to/kextra] [runs]
"""
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
# The conformance archives beside the source tree (KEX_CONFORMANCE_DIR):
# PKZIP's members give the starts of the legacy methods' cases.
PKZIP = os.path.join(os.environ.get("KEX_CONFORMANCE_DIR") or
                     os.path.join(TOP, "..", "shared", "fixtures"), "pkzip")
SIZE = 1 << 20
DECLARED = 0x7FFFFFFF


def raw_members(path):
    with open(path, "rb") as f:
        blob = f.read()
    end = blob.rfind(b"PK\x05\x06")
    entries, size, offset = struct.unpack_from("<HII", blob, end + 10)
    members, pos = [], offset
    for _ in range(entries):
        method, = struct.unpack_from("<H", blob, pos + 10)
        csize, = struct.unpack_from("<I", blob, pos + 20)
        nlen, xlen, clen = struct.unpack_from("<HHH", blob, pos + 28)
        loff, = struct.unpack_from("<I", blob, pos + 42)
        lnlen, lxlen = struct.unpack_from("<HH", blob, loff + 26)
        flags, = struct.unpack_from("<H", blob, loff + 6)
        start = loff + 30 + lnlen + lxlen
        members.append((method, flags, blob[start:start + csize]))
        pos += 46 + nlen + xlen + clen
    return members


def one_member_zip(method, flags, data, usize, crc=0):
    name = b"member.bin"
    local = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, flags, method, 0, 0x2C61, crc,
                        len(data), usize, len(name), 0) + name
    central = struct.pack("<4sBBHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 0, 20, flags, method, 0,
                          0x2C61, crc, len(data), usize, len(name), 0, 0, 0, 0, 0, 0) + name
    body = local + data
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 1, 1, len(central), len(body), 0)
    return body + central + end


def cases():
    rng = random.Random(1)
    noise = bytes(rng.randrange(256) for _ in range(SIZE))
    found = {}
    for fixture, method in (("PKZ80A1.ZIP", 1), ("PKZ80B1.ZIP", 2), ("PKZ80B4.ZIP", 5),
                            ("PKZ110EI.ZIP", 6), ("PKZ204EN.ZIP", 8)):
        path = os.path.join(PKZIP, fixture)
        if not os.path.isfile(path):
            continue
        members = [m for m in raw_members(path) if m[0] == method]
        found[method] = max(members, key=lambda m: len(m[2]))
    if 8 not in found:
        # Without the archives: a Deflate stream of text by zlib.
        text = b"".join(b"line %d of a text that deflates into dynamic blocks\n" % i
                        for i in range(20000))
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        found[8] = (8, 2, compressor.compress(text) + compressor.flush())
    yield "stored, random", one_member_zip(0, 0, noise, SIZE)
    for label, method in (("shrunk", 1), ("reduced 1", 2), ("reduced 4", 5), ("imploded", 6),
                          ("deflated", 8)):
        if method not in found:
            print("%s: left out, the conformance archives are absent: %s (KEX_CONFORMANCE_DIR)"
                  % (label, PKZIP))
            continue
        _, flags, start = found[method]
        data = (start[:len(start) // 2] + noise)[:SIZE]
        yield label + ", damaged", one_member_zip(method, flags, data, DECLARED)
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = bytes(1 << 24)
    stream = b"".join(compressor.compress(zeros) for _ in range(64)) + compressor.flush()
    yield "deflated, 1 GB of zeros", one_member_zip(8, 0, stream, 64 << 24,
                                                    zlib.crc32(bytes(64 << 24)))


def median_time(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def output_bytes(kextra, path, work):
    root = os.path.join(work, "out")
    shutil.rmtree(root, ignore_errors=True)
    subprocess.run([kextra, "-qq", "-o", path, "-d", root], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    total = 0
    for top, _, files in os.walk(root):
        total += sum(os.path.getsize(os.path.join(top, f)) for f in files)
    shutil.rmtree(root, ignore_errors=True)
    return total


def main():
    kextra = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "kextra")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="kexhostile-", dir=base)
    try:
        reference = os.path.join(work, "stored.zip")
        with open(reference, "wb") as f:
            data = bytes(64 << 20)
            f.write(one_member_zip(0, 0, data, len(data), zlib.crc32(data)))
        empty = os.path.join(work, "empty.zip")
        with open(empty, "wb") as f:
            f.write(one_member_zip(0, 0, b"", 0))
        fixed = median_time([kextra, "-t", empty], runs)
        per_byte = (median_time([kextra, "-t", reference], runs) - fixed) / (64 << 20)
        print("producing output (stored, CRC-32 only): %.2f ms per MB, %.1f ms per run" %
              (per_byte * (1 << 20) * 1000, fixed * 1000))
        print("%-26s %10s %14s %10s %8s" % ("member", "input", "output", "time", "ratio"))
        for label, archive in cases():
            path = os.path.join(work, "case.zip")
            with open(path, "wb") as f:
                f.write(archive)
            produced = output_bytes(kextra, path, work)
            elapsed = median_time([kextra, "-t", path], runs)
            baseline = fixed + per_byte * max(produced, SIZE)
            print("%-26s %10d %14d %9.1fms %8.2f" % (label, len(archive), produced,
                                                      elapsed * 1000, elapsed / baseline))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
