"""Zip64 extended information fields (0001 hexadecimal) in central and local
headers: archives written by Python's zipfile with force_zip64 (sizes in
the local header's field; sizes after the data, 8 bytes each, when the
output cannot seek), by 7zz (a member over 4 GiB) and by the writer below
for what neither writes (the local header offset and the disk number in
the field, 8-byte data descriptors after a member whose central header
asks for every value); a member over 4 GiB of zeros tested and piped out
through a hash; a member that ends past 4 GiB in a sparse file, with the
next member and the central directory beyond 4 GiB; damaged fields (cut
short, missing, out of range, contradicting the other header) each giving
a message and a status; version 4.5 read only for a member using Zip64."""
import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (FIXED_TIME, RUNNER, WINDOWS, Result, TempDir, UnseekableOutput,  # noqa: E402
                     check, expect, program, run, run_module, skip, write_file)

ASK = 0xFFFFFFFF
TEXT = b"Zip64 fields hold the sizes the header cannot.\n" * 40
DOS_TIME, DOS_DATE = 0x7000, 0x2c61  # 14:00, 1 March 2002


def deflated(data):
    d = zlib.compressobj(9, zlib.DEFLATED, -15)
    return d.compress(data) + d.flush()


def zip64_field(*values):
    """The Zip64 extra field holding values: ("Q", n) or ("I", n)."""
    body = b"".join(struct.pack("<" + kind, v) for kind, v in values)
    return struct.pack("<HH", 1, len(body)) + body


class Member:
    """One member for write_archive.  usize, csize: the true sizes (data is
    the stored bytes); central and local: the Zip64 field values to write
    and the header fields that ask for them (ask: names among usize, csize,
    offset, disk); flags, version as in the headers."""
    def __init__(self, name, data, usize, crc, method=0, flags=0, version=None,
                 central_ask=(), local_ask=(), central_extra=None, local_extra=None,
                 descriptor=None, local_sizes=None):
        self.name, self.data, self.usize, self.crc = name, data, usize, crc
        self.csize = len(data)
        self.method, self.flags = method, flags
        self.version = version or (45 if central_ask or local_ask else 20)
        self.central_ask, self.local_ask = central_ask, local_ask
        self.central_extra, self.local_extra = central_extra, local_extra
        self.descriptor, self.local_sizes = descriptor, local_sizes


def write_archive(path, members, start=0, zip64_end=True, sparse_gap=0):
    """Writes the members (after start bytes of zeros, left as a hole) and
    a central directory; with zip64_end a Zip64 end record and locator,
    the end record holding 0xFFFFFFFF and 0xFFFF.  sparse_gap: zeros of
    the first member's data that are left as a hole (its data is that many
    zeros followed by data)."""
    with open(path, "wb") as f:
        f.truncate(start)
        f.seek(start)
        central = b""
        for i, m in enumerate(members):
            offset = f.tell()
            values = {"usize": m.usize, "csize": m.csize + (sparse_gap if i == 0 else 0),
                      "offset": offset, "disk": 0}
            lsizes = m.local_sizes or (values["usize"], values["csize"])
            lu = ASK if "usize" in m.local_ask else lsizes[0]
            lc = ASK if "csize" in m.local_ask else lsizes[1]
            lextra = m.local_extra
            if lextra is None:
                lextra = zip64_field(*[("Q", v) for k, v in zip(("usize", "csize"), lsizes)
                                       if k in m.local_ask]) if m.local_ask else b""
            crc = 0 if m.flags & 8 else m.crc
            if m.flags & 8:
                lu, lc = (ASK, ASK) if m.local_ask else (0, 0)
            f.write(b"PK\x03\x04" + struct.pack(
                "<HHHHHIIIHH", m.version, m.flags, m.method, DOS_TIME, DOS_DATE, crc,
                lc & 0xFFFFFFFF, lu & 0xFFFFFFFF, len(m.name), len(lextra)) + m.name + lextra)
            if i == 0 and sparse_gap:
                f.seek(sparse_gap, 1)
            f.write(m.data)
            if m.descriptor == 8:
                f.write(struct.pack("<IIQQ", 0x08074b50, m.crc, values["csize"], values["usize"]))
            elif m.descriptor == 4:
                f.write(struct.pack("<IIII", 0x08074b50, m.crc, values["csize"], values["usize"]))
            cextra = m.central_extra
            if cextra is None:
                order = [("usize", "Q"), ("csize", "Q"), ("offset", "Q"), ("disk", "I")]
                cextra = zip64_field(*[(kind, values[k]) for k, kind in order
                                       if k in m.central_ask]) if m.central_ask else b""
            field = {k: (ASK if k in m.central_ask else values[k]) for k in values}
            central += b"PK\x01\x02" + struct.pack(
                "<BBHHHHHIIIHHHHHII", m.version, 3, m.version, m.flags, m.method, DOS_TIME,
                DOS_DATE, m.crc, field["csize"] & 0xFFFFFFFF, field["usize"] & 0xFFFFFFFF,
                len(m.name), len(cextra), 0, 0xFFFF if "disk" in m.central_ask else 0, 0,
                0o100644 << 16, field["offset"] & 0xFFFFFFFF) + m.name + cextra
        central_at = f.tell()
        f.write(central)
        n = len(members)
        if zip64_end:
            record_at = f.tell()
            f.write(b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, n, n,
                                                len(central), central_at))
            f.write(b"PK\x06\x07" + struct.pack("<IQI", 0, record_at, 1))
            f.write(b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 0xFFFF, 0xFFFF, ASK, ASK, 0))
        else:
            f.write(b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, n, n, len(central),
                                                central_at, 0))
    return path


def text_member(name=b"text.txt", **kw):
    return Member(name, deflated(TEXT), len(TEXT), zlib.crc32(TEXT), method=8, **kw)


def transcript(d, runs):
    """The runs (program name, arguments) of one archive in one Result."""
    out, err, worst = b"", b"", 0
    for name, args in runs:
        r = run(args, cwd=d, name=name)
        head = ("$ %s %s  [status %d]\n" % (name, " ".join(args), r.status)).encode()
        out, err, worst = out + head + r.out, err + head + r.err, max(worst, r.status)
    return Result(out, err, worst)


LIST_RUNS = [("kextra", ["-l", "z.zip"]), ("kextra", ["-v", "z.zip"]), ("kextra", ["-t", "z.zip"]),
             ("kexlist", ["-l", "z.zip"]), ("kexlist", ["-v", "z.zip"])]


def pipe_out(d, archive, member):
    r = run(["-p", archive, member], cwd=d, raw_out=True)
    check(r.status == 0 and r.err == b"", repr(r))
    return r.out


def test_python_force_zip64():
    # zipfile writes version 4.5 and the local header's sizes in a Zip64
    # field (the central header keeps its 32-bit sizes); written to an
    # output that cannot seek it sets bit 3 and writes 8-byte sizes after
    # the data.
    with TempDir() as d:
        for tag, target in (("seekable", io.BytesIO()), ("streamed", UnseekableOutput())):
            with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                for name, data in ((b"big.txt", TEXT), (b"small.txt", b"small\n")):
                    info = zipfile.ZipInfo(name.decode(), FIXED_TIME)
                    info.compress_type = zipfile.ZIP_DEFLATED
                    with z.open(info, "w", force_zip64=True) as f:
                        f.write(data)
            data = bytes(target.getvalue() if tag == "seekable" else target.data)
            check(data[4] == 45 and b"\x01\x00\x10\x00" in data[:200], "no Zip64 field written")
            write_file(os.path.join(d, "z.zip"), data)
            expect("zip64_python_%s" % tag, transcript(d, LIST_RUNS))
            check(pipe_out(d, "z.zip", "big.txt") == TEXT)
            with TempDir() as x:
                r = run(["-qq", os.path.join(d, "z.zip"), "-d", x])
                check(r.status == 0, repr(r))
                with open(os.path.join(x, "small.txt"), "rb") as f:
                    check(f.read() == b"small\n")


def test_fields_the_headers_ask_for():
    # Each member's central header asks for a different set of values; the
    # first one for all four (the disk number, too).  The stored member
    # follows a member with an 8-byte data descriptor.
    stored = b"stored bytes\n"
    members = [
        text_member(b"all.txt", central_ask=("usize", "csize", "offset", "disk"),
                    local_ask=("usize", "csize")),
        text_member(b"offset.txt", central_ask=("offset",)),
        text_member(b"usize.txt", central_ask=("usize",), local_ask=("usize",)),
        text_member(b"descriptor.txt", flags=8, descriptor=8, central_ask=("usize", "csize"),
                    local_ask=("usize", "csize"), local_sizes=(0, 0)),
        Member(b"stored.txt", stored, len(stored), zlib.crc32(stored),
               central_ask=("csize", "offset"), local_ask=("csize",)),
        text_member(b"classic.txt", version=20),
    ]
    with TempDir() as d:
        write_archive(os.path.join(d, "z.zip"), members, start=100)
        expect("zip64_fields", transcript(d, LIST_RUNS))
        for m in members:
            want = stored if m.name == b"stored.txt" else TEXT
            check(pipe_out(d, "z.zip", m.name.decode()) == want, m.name)


def test_damaged_fields():
    # Each case: one damaged member between two good ones.  The damaged one
    # gives a message and status 3 in the listing and in the test; the
    # others are read.
    short = zip64_field(("Q", len(TEXT)))  # one value where two are asked
    cases = [
        ("central_short", dict(central_ask=("usize", "csize"), central_extra=short)),
        ("central_cut_block", dict(central_ask=("usize",),
                                   central_extra=struct.pack("<HHQ", 1, 12, len(TEXT)))),
        ("central_missing", dict(central_ask=("usize",), central_extra=b"")),
        ("central_out_of_range", dict(central_ask=("offset",),
                                      central_extra=zip64_field(("Q", 1 << 63)))),
        ("local_short", dict(local_ask=("usize", "csize"), local_extra=short)),
        ("local_missing", dict(central_ask=("usize",), local_ask=("csize",), local_extra=b"")),
        # The local header's field says 1 byte of compressed data, the
        # central header 1,000 bytes: the local header's count is used, as
        # for 32-bit sizes, and the data is damaged.
        ("local_contradicts", dict(local_ask=("usize", "csize"),
                                   local_extra=zip64_field(("Q", len(TEXT)), ("Q", 1)))),
        # A central value (the uncompressed size) larger than the data.
        ("central_contradicts", dict(central_ask=("usize",),
                                     central_extra=zip64_field(("Q", 5 << 32)))),
    ]
    for tag, fields in cases:
        with TempDir() as d:
            write_archive(os.path.join(d, "z.zip"), [text_member(b"before.txt"),
                                                     text_member(b"damaged.txt", **fields),
                                                     text_member(b"after.txt")])
            expect("zip64_damaged_%s" % tag, transcript(d, [
                ("kextra", ["-l", "z.zip"]), ("kextra", ["-t", "z.zip"]),
                ("kexlist", ["-v", "z.zip", "damaged.txt"])]))
            check(pipe_out(d, "z.zip", "after.txt") == TEXT, tag)


def test_a_bomb_stops_at_the_size_of_the_zip64_fields():
    # 4 MiB of zeros whose Zip64 fields (central and local) declare 1000
    # bytes: the written file stops there, with a message and status 2.
    bomb = bytes(4 << 20)
    with TempDir() as d:
        write_archive(os.path.join(d, "z.zip"), [
            Member(b"bomb.bin", deflated(bomb), 1000, zlib.crc32(bomb), method=8,
                   central_ask=("usize", "csize"), local_ask=("usize", "csize"))])
        with TempDir() as x:
            r = run(["-q", os.path.join(d, "z.zip"), "-d", x])
            check(r.status == 2 and b"bad uncompressed size" in r.err, repr(r))
            check(os.path.getsize(os.path.join(x, "bomb.bin")) == 1000)


def test_ratios_of_sizes_past_32_bits():
    # The verbose listing's and the report's ratios of a member whose Zip64
    # compressed size is far above its uncompressed size (5 bytes, 6 bytes
    # and 3 MB against 2^33 and 2^62), and of one far below it.
    members = [Member(b"tiny%d.bin" % u, b"12345", u, 0, central_ask=("csize",),
                      central_extra=zip64_field(("Q", c)))
               for u, c in ((5, 1 << 33), (6, 1 << 62), (3000000, 1 << 40))]
    members.append(Member(b"huge.bin", b"12345", 1 << 40, 0, central_ask=("usize",)))
    with TempDir() as d:
        write_archive(os.path.join(d, "z.zip"), members)
        expect("zip64_ratios", transcript(d, [("kextra", ["-v", "z.zip"]),
                                              ("kexlist", ["-m", "z.zip"])]))


def test_version_4_5_is_read_only_with_zip64():
    # A deflated member asking for 4.5 without a Zip64 field is skipped as
    # before; with one it is read; one asking for 4.6 with a field is
    # skipped.
    with TempDir() as d:
        write_archive(os.path.join(d, "z.zip"), [
            text_member(b"plain45.txt", version=45), text_member(b"zip64.txt", central_ask=("usize",)),
            text_member(b"zip64v46.txt", central_ask=("usize",), version=46)], zip64_end=False)
        expect("zip64_version", transcript(d, [("kextra", ["-t", "z.zip"])]))


def zeros_crc(size):
    block = bytes(64 << 20)
    crc = 0
    while size > 0:
        n = min(size, len(block))
        crc = zlib.crc32(block[:n] if n < len(block) else block, crc)
        size -= n
    return crc


def deflated_zeros(size):
    """A deflate stream of size zeros, built from one compressed 64 MiB
    unit that ends in a full flush (so it repeats as it is)."""
    unit_size = 64 << 20
    d = zlib.compressobj(9, zlib.DEFLATED, -15)
    unit = d.compress(bytes(unit_size)) + d.flush(zlib.Z_FULL_FLUSH)
    last = zlib.compressobj(9, zlib.DEFLATED, -15)
    tail = last.compress(bytes(size % unit_size)) + last.flush()
    return unit * (size // unit_size) + tail


BIG = (4 << 30) + (1 << 20) + 7  # past 4 GiB, not on a block boundary


def piped_digest(d, archive, member):
    """The size and CRC-32 of what kextra -p writes, read as it comes."""
    proc = subprocess.Popen(RUNNER + [program(), "-p", archive, member], cwd=d,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    size, crc = 0, 0
    while True:
        chunk = proc.stdout.read(1 << 22)
        if not chunk:
            break
        size += len(chunk)
        crc = zlib.crc32(chunk, crc)
    err = proc.stderr.read()
    check(proc.wait(timeout=120) == 0 and err == b"", err)
    return size, crc


def test_a_member_over_4_gib():
    # 4 GiB + 1 MiB + 7 zeros, deflated to a few MiB; -t and -p through a
    # hash, the listings with their widened columns.
    with TempDir() as d:
        data = deflated_zeros(BIG)
        crc = zeros_crc(BIG)
        write_archive(os.path.join(d, "z.zip"), [
            Member(b"zeros.bin", data, BIG, crc, method=8, central_ask=("usize",),
                   local_ask=("usize", "csize")),
            text_member(b"after.txt")])
        expect("zip64_over_4_gib", transcript(d, LIST_RUNS))
        if WINDOWS:
            return  # 4 GiB through Wine's pipe takes minutes; -t read it all
        check(piped_digest(d, "z.zip", "zeros.bin") == (BIG, crc))


def test_a_member_over_4_gib_written_by_7zz():
    seven = shutil.which("7zz")
    if seven is None:
        skip("7zz is not installed")
    with TempDir() as d:
        source = os.path.join(d, "zeros.bin")
        with open(source, "wb") as f:
            f.truncate(BIG)
        subprocess.run([seven, "a", "-tzip", "-mx1", "-mmt4", os.path.join(d, "z.zip"), source],
                       check=True, stdout=subprocess.DEVNULL)
        os.remove(source)
        r = run(["-tq", "z.zip"], cwd=d, timeout=300)
        check(r.status == 0 and r.out == b"No errors detected in compressed data of z.zip.\n",
              repr(r))
        r = run(["-v", "z.zip"], cwd=d)
        check(r.status == 0 and b"%d  Defl:N" % BIG in r.out, repr(r))


def sparse_supported(d):
    path = os.path.join(d, "probe")
    with open(path, "wb") as f:
        f.truncate(1 << 30)
    blocks = os.stat(path).st_blocks
    os.remove(path)
    return blocks * 512 < (1 << 20)


def test_offsets_and_the_directory_beyond_4_gib():
    # A stored member of BIG zeros (a hole of the file), then a member
    # whose local header lies past 4 GiB, then the central directory:
    # the offsets come from the Zip64 field and the Zip64 end record.
    with TempDir() as d:
        if not sparse_supported(d):
            skip("the file system of %s has no sparse files" % d)
        write_archive(os.path.join(d, "z.zip"), [
            Member(b"zeros.bin", b"", BIG, zeros_crc(BIG), central_ask=("usize", "csize"),
                   local_ask=("usize", "csize")),
            text_member(b"far.txt", central_ask=("offset",))], sparse_gap=BIG)
        check(os.path.getsize(os.path.join(d, "z.zip")) > 1 << 32)
        expect("zip64_beyond_4_gib", transcript(d, [
            ("kextra", ["-v", "z.zip"]), ("kextra", ["-t", "z.zip", "far.txt"]),
            ("kexlist", ["-v", "z.zip", "far.txt"])]))
        check(pipe_out(d, "z.zip", "far.txt") == TEXT)
        r = run(["-tq", "z.zip"], cwd=d, timeout=300)
        check(r.status == 0, repr(r))


if __name__ == "__main__":
    run_module(globals())
