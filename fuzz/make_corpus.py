#!/usr/bin/env python3
"""Builds the seed corpus of the fuzz targets: make_corpus.py OUTDIR.

OUTDIR/archive and OUTDIR/extract receive small archives: the members of the
real archives beside the project (../shared/fixtures and ../shared/bench,
where present) copied byte for byte into archives of one or a few members,
archives of every legacy method written by the project's own encoders
(kex_make_zip: $KEX_MAKE_ZIP, else build/kex_make_zip), and archives
written here with Python's zipfile or byte by byte, each showing one
structure the engine must handle.  OUTDIR/roundtrip receives data with
the method and option bytes of the round-trip target.  OUTDIR/inflate, explode, unshrink and
unreduce receive the raw compressed streams of those members with the head
the decompressor targets read (see codec_input.h), plus Deflate streams made
with zlib; OUTDIR/library the streams of the methods read through
libraries with the same head; OUTDIR/fatname path components for the 8.3 mapping.  Nothing here is committed; run.sh builds it into the fuzz build
directory.
"""
import glob
import hashlib
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import UnseekableOutput  # noqa: E402

# The conformance archives beside the source tree (KEX_CONFORMANCE_DIR), and
# the benchmark archives in the folder bench/ beside them.
FIXTURES = os.path.normpath(os.environ.get("KEX_CONFORMANCE_DIR") or
                            os.path.join(HERE, "..", "..", "shared", "fixtures"))
BENCH = os.path.join(os.path.dirname(FIXTURES), "bench")

MAKE_ZIP = os.environ.get("KEX_MAKE_ZIP", os.path.join(HERE, "..", "build", "kex_make_zip"))
LEGACY_METHODS = ["shrink", "reduce1", "reduce2", "reduce3", "reduce4", "implode", "implode8k",
                  "implode-lit", "implode8k-lit"]

MEMBER_LIMIT = 8192        # largest compressed member taken as a seed
ARCHIVE_LIMIT = 16384      # largest multi-member seed archive
BENCH_MEMBERS = 24         # members taken from each benchmark archive

CODEC_OF_METHOD = {1: "unshrink", 2: "unreduce", 3: "unreduce", 4: "unreduce",
                   5: "unreduce", 6: "explode", 8: "inflate"}


class Member:
    """One member of a real archive as raw bytes: its central entry and its
    local header with name, extra field and data."""

    def __init__(self, blob, central, cpos):
        (self.made_by, self.needed, self.flags, self.method, self.time, self.date,
         self.crc, self.csize, self.usize, nlen, xlen, clen, _disk, self.internal,
         self.external, self.offset) = struct.unpack_from("<HHHHHHIIIHHHHHII", central, cpos + 4)
        self.name = central[cpos + 46:cpos + 46 + nlen]
        self.central = central[cpos:cpos + 46 + nlen + xlen + clen]
        lnlen, lxlen = struct.unpack_from("<HH", blob, self.offset + 26)
        start = self.offset + 30 + lnlen + lxlen
        self.local = blob[self.offset:start]
        self.data = blob[start:start + self.csize]
        # A data descriptor after the data belongs to the member too.
        self.trailer = b""
        if self.flags & 8:
            end = start + self.csize
            size = 16 if blob[end:end + 4] == b"PK\x07\x08" else 12
            self.trailer = blob[end:end + size]


def read_members(path):
    with open(path, "rb") as f:
        blob = f.read()
    end = blob.rfind(b"PK\x05\x06")
    if end < 0:
        return []
    entries, size, offset = struct.unpack_from("<HII", blob, end + 10)
    central = blob[offset:offset + size]
    members, pos = [], 0
    for _ in range(entries):
        if central[pos:pos + 4] != b"PK\x01\x02":
            break
        m = Member(blob, central, pos)
        members.append(m)
        pos += len(m.central)
    return members


def build_archive(members, comment=b""):
    """Copies members into a new archive, fixing the local header offsets."""
    body, central = bytearray(), bytearray()
    for m in members:
        entry = bytearray(m.central)
        struct.pack_into("<I", entry, 42, len(body))
        body += m.local + m.data + m.trailer
        central += entry
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(members), len(members),
                      len(central), len(body), len(comment))
    return bytes(body + central + end + comment)


def codec_seed(m):
    selector = (1 if m.flags & 2 else 0) | (2 if m.flags & 4 else 0)
    if 2 <= m.method <= 5:
        selector |= (m.method - 2) << 4
    return struct.pack("<BII", selector, m.usize, m.csize) + m.data


class Corpus:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = {}

    def add(self, target, data):
        directory = os.path.join(self.outdir, target)
        os.makedirs(directory, exist_ok=True)
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
        self.count[target] = self.count.get(target, 0) + 1

    def add_archive(self, data):
        self.add("archive", data)
        self.add("extract", data)


def real_archives(corpus):
    paths = sorted(glob.glob(os.path.join(FIXTURES, "pkzip", "*.ZIP")))
    bench = sorted(glob.glob(os.path.join(BENCH, "*.zip")))
    for path in paths + bench:
        members = read_members(path)
        small = sorted((m for m in members if m.csize <= MEMBER_LIMIT), key=lambda m: m.csize)
        if path in bench:
            # Spread the picks over the sizes rather than taking the smallest.
            step = max(1, len(small) // BENCH_MEMBERS)
            small = small[::step][:BENCH_MEMBERS]
        for m in small:
            corpus.add_archive(build_archive([m]))
            codec = CODEC_OF_METHOD.get(m.method)
            if codec:
                corpus.add(codec, codec_seed(m))
        # A few members together, as many as fit, in directory order.
        group, total = [], 0
        for m in members:
            if m.csize <= MEMBER_LIMIT and total + m.csize <= ARCHIVE_LIMIT:
                group.append(m)
                total += m.csize
        if len(group) > 1:
            corpus.add_archive(build_archive(group, b"seed archive\r\n"))



def legacy_samples():
    r = random.Random(27)
    words = [b"the ", b"member ", b"\x90", b"code ", b"\r\n", b"table ", b"a "]
    text = b"".join(r.choice(words) for _ in range(700))
    runs = b"".join(bytes([r.choice([0, 144, 65])]) * r.randrange(1, 400) + r.randbytes(5)
                    for _ in range(20))
    block = r.randbytes(4096)
    return [b"", b"a", b"\x90", text, runs, r.randbytes(1500), block + block[:3000],
            bytes(5000)]


def encoder_archives(corpus):
    """Every legacy method over a few samples, packed by our own encoders:
    archives for archive and extract, raw streams for the decoders."""
    if not os.access(MAKE_ZIP, os.X_OK):
        sys.exit("kex_make_zip not found at %s (set KEX_MAKE_ZIP)" % MAKE_ZIP)
    samples = legacy_samples()
    with tempfile.TemporaryDirectory(prefix="kex-corpus-") as d:
        sources = []
        for i, data in enumerate(samples):
            path = os.path.join(d, "sample%d" % i)
            with open(path, "wb") as f:
                f.write(data)
            sources.append(path)
        every = os.path.join(d, "every.zip")
        args = [MAKE_ZIP, every]
        for method in LEGACY_METHODS:
            archive = os.path.join(d, method + ".zip")
            members = ["s%d.dat=%s" % (i, p) for i, p in enumerate(sources)]
            subprocess.run([MAKE_ZIP, archive, method] + members, check=True)
            for m in read_members(archive):
                corpus.add_archive(build_archive([m]))
                corpus.add(CODEC_OF_METHOD[m.method], codec_seed(m))
            args += [method, "%s.txt=%s" % (method, sources[3])]
        subprocess.run(args, check=True)
        with open(every, "rb") as f:
            corpus.add_archive(f.read())


def roundtrip_seeds(corpus):
    """Data for the round-trip target: byte 0 the method (9 of them), byte 1
    the options, for Shrink followed by its control sequences."""
    samples = legacy_samples()
    for method in range(9):
        for i, data in enumerate(samples):
            options = (method * 7 + i) % 256
            head = bytes([method, options])
            if method == 0:
                # A clearing and two increases at spread positions.
                head = bytes([0, 1 | 3 << 1]) + bytes([40, 0, 1, 200, 0, 0, 100, 1, 0])
            corpus.add("roundtrip", head + data)

def zip_bytes(entries, compression=zipfile.ZIP_STORED, comment=b"", **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression, **kw) as z:
        for name, data in entries:
            z.writestr(name, data)
        z.comment = comment
    return buf.getvalue()


def info(name, **fields):
    i = zipfile.ZipInfo(name, date_time=(2002, 3, 1, 12, 30, 10))
    for k, v in fields.items():
        setattr(i, k, v)
    return i


def unseekable_zip(entries):
    """An archive written to a stream that cannot seek: every member gets a
    data descriptor (general purpose bit 3)."""
    sink = UnseekableOutput()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            with z.open(name, "w") as f:
                f.write(data)
    return bytes(sink.data)


def zip64_archives(text, binary):
    """Zip64 extra fields: zipfile's force_zip64 members (the sizes in the
    local header's field; 8-byte sizes after the data when the output
    cannot seek), and a member whose central header asks for every value
    of the field, behind a Zip64 end record and its locator."""
    out = []
    for target in (io.BytesIO(), UnseekableOutput()):
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in (("z64.txt", text), ("z64.bin", binary)):
                with z.open(name, "w", force_zip64=True) as f:
                    f.write(data)
        out.append(bytes(target.getvalue() if isinstance(target, io.BytesIO) else target.data))
    d = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = d.compress(text) + d.flush()
    crc = zlib.crc32(text)
    name = b"all64.txt"
    local_extra = struct.pack("<HHQQ", 1, 16, len(text), len(packed))
    local = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 45, 0, 8, 0x7000, 0x2c61, crc,
                        0xFFFFFFFF, 0xFFFFFFFF, len(name), len(local_extra)) + name + local_extra
    central_extra = struct.pack("<HHQQQI", 1, 28, len(text), len(packed), 0, 0)
    central = struct.pack("<4sBBHHHHHIIIHHHHHII", b"PK\x01\x02", 45, 3, 45, 0, 8, 0x7000,
                          0x2c61, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(central_extra), 0,
                          0xFFFF, 0, 0o644 << 16, 0xFFFFFFFF) + name + central_extra
    at = len(local) + len(packed)
    record = struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, 45, 45, 0, 0, 1, 1, len(central), at)
    locator = struct.pack("<4sIQI", b"PK\x06\x07", 0, at + len(central), 1)
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                      0xFFFFFFFF, 0)
    out.append(local + packed + central + record + locator + end)
    return out


def end_record(entries, size, offset, comment=b""):
    return struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, entries, entries, size, offset,
                       len(comment)) + comment


def written_archives(corpus):
    text = b"line one\r\nline two\nline three\rend\x1a\n" * 8
    binary = bytes(range(256)) * 4
    add = corpus.add_archive
    add(end_record(0, 0, 0))
    add(end_record(0, 0, 0, b"only a comment \x1b[31m\r\n"))
    add(zip_bytes([("readme.txt", text), ("data.bin", binary)], comment=b"comment\r\n"))
    add(zip_bytes([("a/b/c.txt", text), ("a/", b""), ("a/b/", b""), ("x y;1", b"v")],
                  zipfile.ZIP_DEFLATED))
    for level in (1, 6, 9):
        add(zip_bytes([("t.txt", text * 4), ("b.bin", binary)], zipfile.ZIP_DEFLATED,
                      compresslevel=level))
    add(zip_bytes([(info("TEXT.TXT", create_system=0, internal_attr=1), text),
                   (info("LABEL.VOL", create_system=0, external_attr=8), b""),
                   (info("unix.sh", create_system=3, external_attr=0o755 << 16), b"#!/bin/sh\n"),
                   (info("RO.TXT", create_system=0, external_attr=1), b"read only\n")]))
    add(zip_bytes([(info("vms.txt", create_system=2, create_version=20), b"vms\n")]))
    add(zip_bytes([("../up.txt", b"up"), ("/abs.txt", b"abs"), ("a/../../x", b"x"),
                   ("..\\win.txt", b"w"), ("c:/drive.txt", b"d"), ("\x01\x02", b"ctl")]))
    add(zip_bytes([("STANDARD.VOK", b"cfg"), ("PHONEBK", b"p"), ("dir/STANDARD.VTR", b"t")]))
    # UTF-8 names: bit 11 (zipfile sets it for a name that is not ASCII)
    # and the Unicode path extra field (7075: version 1, the CRC-32 of the
    # header's name, the UTF-8 name), with a matching and a wrong CRC-32.
    def unicode_path(header_name, name, crc=None):
        body = struct.pack("<BI", 1, zlib.crc32(header_name) if crc is None else crc) + name
        return struct.pack("<HH", 0x7075, len(body)) + body
    add(zip_bytes([("日本/ファイル.txt", b"cjk"), ("emoji_\U0001F600", b"e"),
                   ("nel\u0085.txt", b"c1"),
                   (info("plain.txt", extra=unicode_path(b"plain.txt", "../外.txt".encode())),
                    b"p"),
                   (info("wrong.txt", extra=unicode_path(b"wrong.txt", b"x", crc=1)), b"w")]))
    add(zip_bytes([("n%02d" % i, b"%d" % i) for i in range(70)]))
    add(zip_bytes([("L" * 300, b"long name")]))
    add(b"MZ stub before the archive" + zip_bytes([("stub.txt", text)]))
    add(unseekable_zip([("descriptor.txt", text), ("second.bin", binary)]))
    for zip64_archive in zip64_archives(text, binary):
        add(zip64_archive)
    for method in (zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
        add(zip_bytes([("other.txt", text)], method))
    # An encrypted member (general purpose bit 0) and one of method 7.
    plain = bytearray(zip_bytes([("secret.txt", b"0123456789ab" + text)]))
    for pos in (6, plain.rfind(b"PK\x01\x02") + 8):
        plain[pos] |= 1
    add(bytes(plain))
    seven = bytearray(zip_bytes([("seven.txt", text)]))
    for pos in (8, seven.rfind(b"PK\x01\x02") + 10):
        seven[pos] = 7
    add(bytes(seven))
    # Two central entries for one local header.
    one = zip_bytes([("same.txt", text)])
    cstart = one.rfind(b"PK\x01\x02")
    cend = one.rfind(b"PK\x05\x06")
    entry = one[cstart:cend]
    add(one[:cstart] + entry * 2 + end_record(2, 2 * len(entry), cstart))


def encrypted_archives(corpus):
    """Seeds of the decrypt target: members encrypted with the password
    "fuzz", by the writers of the encryption tests."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "e2e"))
    import test_encryption as enc
    text = b"line one\r\nline two\n" * 40
    entries = [enc.traditional_entry("stored.txt", text, 0, password="fuzz"),
               enc.traditional_entry("deflated.txt", text, 8, password="fuzz"),
               enc.traditional_entry("bit3.txt", text, 8, descriptor=True, password="fuzz")]
    for e in entries:
        corpus.add("decrypt", enc.archive([e]))
    if enc.LIBCRYPTO is not None:
        aes = [enc.aes_entry("aes%d-%d.txt" % (s, v), text, s, v, m, password="fuzz")
               for s, v, m in ((1, 1, 0), (2, 2, 8), (3, 1, 8), (3, 2, 0))]
        for e in aes:
            corpus.add("decrypt", enc.archive([e]))
        entries += aes
    corpus.add("decrypt", enc.archive(entries))


def deflate_streams(corpus):
    samples = [b"", b"a", b"abcabcabcabcabc" * 20, bytes(range(256)) * 8,
               b"line one\r\nline two\n" * 50, bytes(random.Random(9).randrange(256) for _ in range(300))]
    for data in samples:
        for level in (0, 1, 9):
            for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FIXED, zlib.Z_HUFFMAN_ONLY):
                c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
                stream = c.compress(data) + c.flush()
                for selector in (0, 4, 8):
                    corpus.add("inflate", struct.pack("<BII", selector, len(data), len(stream)) +
                               stream)
    # Deflate64 (bit 6 of the head): 7-Zip's streams of the same samples and
    # of data with far repeats, when 7zz is installed.
    import shutil
    if shutil.which("7zz") is None:
        return
    block = bytes(random.Random(64).randrange(256) for _ in range(3000))
    far = block + bytes(40000) + block + b"z" * 30000 + block
    with tempfile.TemporaryDirectory() as d:
        for k, data in enumerate(samples + [far]):
            name = os.path.join(d, "m%d" % k)
            with open(name, "wb") as f:
                f.write(data)
            archive = os.path.join(d, "a%d.zip" % k)
            subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", "-mx=9", archive, name],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            with open(archive, "rb") as f:
                blob = f.read()
            with zipfile.ZipFile(archive) as z:
                info = z.infolist()[0]
            if info.compress_type != 9:
                continue
            at = info.header_offset
            name_len, extra_len = struct.unpack("<HH", blob[at + 26:at + 30])
            start = at + 30 + name_len + extra_len
            stream = blob[start:start + info.compress_size]
            for selector in (0x40, 0x44, 0x48):
                corpus.add("inflate", struct.pack("<BII", selector, len(data), len(stream)) +
                           stream)


def library_streams(corpus):
    """Streams of the methods read through libraries for the library target
    (bits 4-5 of the head's first byte: bzip2, LZMA, Zstandard, XZ; bit 0
    the LZMA end marker), and archives of bzip2 and LZMA members written by
    zipfile for the archive targets."""
    import bz2
    import lzma
    import shutil
    samples = [b"", b"a", b"abcabcabcabcabc" * 20, bytes(range(256)) * 8,
               b"line one\r\nline two\n" * 50, bytes(random.Random(9).randrange(256) for _ in range(300))]
    for data in samples:
        raw = lzma.compress(data, format=lzma.FORMAT_RAW,
                            filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
        streams = [(0, bz2.compress(data)),
                   (1 << 4 | 1, bytes([9, 20, 5, 0, 93]) + struct.pack("<I", 1 << 16) + raw),
                   (3 << 4, lzma.compress(data, format=lzma.FORMAT_XZ))]
        if shutil.which("zstd"):
            streams.append((2 << 4, subprocess.run(["zstd", "-q", "-c"], input=data,
                                                   stdout=subprocess.PIPE, check=True).stdout))
        for selector, stream in streams:
            for extra in (0, 8):
                corpus.add("library", struct.pack("<BII", selector | extra, len(data), len(stream)) +
                           stream)
    for compression in (zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
        corpus.add_archive(zip_bytes([("a.txt", samples[2]), ("b", samples[3]), ("e", b"")],
                                     compression=compression))


def fat_names(corpus):
    for name in ("verylongname.text", "readme.markdown", "a.b.c", "very_long_name", "abcdefghij",
                 "ab_c", ".profile.old", ".a", "[x].txt", "..", ".", "Read Me.Markdown",
                 "Program Files", "x" * 259, "." * 40, "_" * 20 + ".txt"):
        corpus.add("fatname", name.encode())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py OUTDIR")
    corpus = Corpus(sys.argv[1])
    real_archives(corpus)
    encoder_archives(corpus)
    roundtrip_seeds(corpus)
    written_archives(corpus)
    encrypted_archives(corpus)
    deflate_streams(corpus)
    library_streams(corpus)
    fat_names(corpus)
    for target in sorted(corpus.count):
        print("%-9s %4d seeds" % (target, corpus.count[target]))


if __name__ == "__main__":
    main()
