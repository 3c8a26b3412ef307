"""bzip2 (12), LZMA (14), Zstandard (93) and XZ (95), read through Debian's
reference libraries: archives written here (Python's zipfile for bzip2 and
LZMA, a small writer of our own around Python's bz2 and lzma modules and the
zstd command for every method) extract and test byte for byte; damaged
streams end with a message and a status; a member that claims a smaller
size than its stream holds stops at that size; a dictionary or window above
the engine's limit is refused with a message.  The Windows build reads none
of these methods and passes such members over as before."""
import bz2
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (FIXED_TIME, WINDOWS, TempDir, check, expect, run, run_module,  # noqa: E402
                     skip, write_file)

# The Windows build has none of the libraries; a native build configured
# with -DKEX_LIBRARY_METHODS=OFF neither (KEX_NO_LIBRARY_METHODS=1 tells).
NOT_READ = WINDOWS or os.environ.get("KEX_NO_LIBRARY_METHODS") == "1"
DOS_TIME, DOS_DATE = 0x7000, (22 << 9) | (3 << 5) | 1
VERSION = {12: 46, 14: 63, 93: 63, 95: 63}


def sample(size, seed=30):
    """Text-like bytes that compress, with a random stretch that does not."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnop") for _ in range(rng.randint(1, 9)))
             for _ in range(300)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    out[size // 3:size // 3 + 4000] = rng.randbytes(4000)
    return bytes(out[:size])


def lzma_data(data, dict_size=1 << 20, end_marker=True):
    """The ZIP form of LZMA: the writer's version, the properties' size (5),
    the properties (lc 3, lp 0, pb 2 and the dictionary size) and the raw
    stream, with an end marker."""
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20, "lc": 3, "lp": 0, "pb": 2}])
    props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", dict_size)
    return bytes([9, 20]) + struct.pack("<H", 5) + props + raw


def zstd_data(data):
    return subprocess.run(["zstd", "-q", "-c", "-3"], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def compress(method, data):
    if method == 12:
        return bz2.compress(data)
    if method == 14:
        return lzma_data(data)
    if method == 95:
        return lzma.compress(data, format=lzma.FORMAT_XZ)
    return zstd_data(data)


def method_zip(members):
    """An archive of members (name, method, compressed bytes, data, size)
    with the CRC-32 of data and the declared size (len(data) when None);
    LZMA members set general purpose bit 1 (end marker)."""
    local = central = b""
    for name, method, packed, data, size in members:
        name = name.encode()
        size = len(data) if size is None else size
        flags = 0x02 if method == 14 else 0
        fields = (VERSION.get(method, 20), flags, method, DOS_TIME, DOS_DATE,
                  zlib.crc32(data), len(packed), size, len(name))
        offset = len(local)
        local += b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", *fields, 0) + name + packed
        central += b"PK\x01\x02" + struct.pack("<BBHHHHHIIIHHHHHII", 20, 3, *fields, 0, 0, 0, 0,
                                               0o100644 << 16, offset) + name
    return (local + central + b"PK\x05\x06" +
            struct.pack("<HHHHIIH", 0, 0, len(members), len(members), len(central), len(local), 0))


METHODS = [(12, "bzip2"), (14, "lzma"), (93, "zstd"), (95, "xz")]
FILES = {"text.txt": sample(300000), "empty": b"", "one": b"x", "zeros": bytes(100000)}


def need_zstd():
    if shutil.which("zstd") is None:
        skip("the zstd command is missing (scripts/install-deps.sh installs it)")


def extract_and_compare(archive, expected, label):
    with TempDir() as d:
        r = run(["-qq", archive, "-d", d])
        check(r.status == 0 and r.out == b"" and r.err == b"", "%s: %r" % (label, r))
        for name, data in expected.items():
            with open(os.path.join(d, name), "rb") as f:
                check(f.read() == data, "%s: %s differs" % (label, name))
        r = run(["-p", archive, "text.txt"], raw_out=True)
        check(r.status == 0 and r.out == expected["text.txt"], "%s: -p differs" % label)


def test_each_method_extracts_byte_for_byte():
    need_zstd()
    with TempDir() as d:
        members = []
        for method, label in METHODS:
            members += [("%s/%s" % (label, name), method, compress(method, data), data, None)
                        for name, data in FILES.items()]
        archive = write_file(os.path.join(d, "methods.zip"), method_zip(members))
        # 7-Zip, which reads all four methods, vouches for the writer here
        # (but for the empty XZ stream, the 32 bytes of a stream without
        # blocks, which it takes for data after the end).
        if shutil.which("7zz"):
            oracle = subprocess.run(["7zz", "t", archive, "-x!xz/empty"], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            check(oracle.returncode == 0 and b"Everything is Ok" in oracle.stdout,
                  oracle.stdout.decode("latin-1"))
        if NOT_READ:
            # No library: every member is passed over as a method not read.
            expect("library_methods_not_read", run(["-t", archive]), replace={d: "DIR"})
            return
        expect("library_methods_test", run(["-t", archive]), replace={d: "DIR"})
        with TempDir() as out:
            r = run(["-qq", archive, "-d", out])
            check(r.status == 0 and r.err == b"", repr(r))
            for method, label in METHODS:
                for name, data in FILES.items():
                    with open(os.path.join(out, label, name), "rb") as f:
                        check(f.read() == data, "%s/%s differs" % (label, name))


def test_archives_of_pythons_zipfile():
    if NOT_READ:
        skip("this build reads neither bzip2 nor LZMA")
    for compression in (zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
        with TempDir() as d:
            archive = os.path.join(d, "z.zip")
            with zipfile.ZipFile(archive, "w", compression) as z:
                for name, data in FILES.items():
                    info = zipfile.ZipInfo(name, FIXED_TIME)
                    info.compress_type = compression
                    z.writestr(info, data)
            extract_and_compare(archive, FILES, "zipfile %d" % compression)


def damaged(method, data):
    """The cases of damage for one method's stream: cut short, cut to its
    first bytes, bytes changed in the middle, and garbage in its place."""
    packed = compress(method, data)
    middle = bytearray(packed)
    for k in range(len(packed) // 2, len(packed) // 2 + 16):
        middle[k] ^= 0x55
    return [("short", packed[:len(packed) // 2]), ("head", packed[:12]),
            ("changed", bytes(middle)), ("garbage", bytes(range(256)) * 4)]


def test_damaged_streams_end_with_a_message_and_a_status():
    need_zstd()
    if NOT_READ:
        skip("this build reads none of these methods")
    data = sample(200000, seed=7)
    members = []
    for method, label in METHODS:
        members += [("%s-%s" % (label, case), method, packed, data, None)
                    for case, packed in damaged(method, data)]
    with TempDir() as d:
        archive = write_file(os.path.join(d, "damaged.zip"), method_zip(members))
        expect("library_methods_damaged", run(["-t", archive]), replace={d: "DIR"})
        with TempDir() as out:
            r = run(["-q", archive, "-d", out])
            expect("library_methods_damaged_quiet", r, replace={d: "DIR", out: "OUT"})


def test_a_member_that_claims_less_stops_at_its_size():
    # 64 MiB of zeros in a few kilobytes, declared as 1000 bytes: each
    # method stops right after the declared size and writes 1000 bytes.
    need_zstd()
    if NOT_READ:
        skip("this build reads none of these methods")
    zeros = bytes(64 << 20)
    members = [("%s-bomb" % label, method, compress(method, zeros), zeros[:1000], 1000)
               for method, label in METHODS]
    with TempDir() as d:
        archive = write_file(os.path.join(d, "bombs.zip"), method_zip(members))
        expect("library_methods_bombs", run(["-t", archive]), replace={d: "DIR"})
        with TempDir() as out:
            run(["-qq", archive, "-d", out])
            for method, label in METHODS:
                size = os.path.getsize(os.path.join(out, "%s-bomb" % label))
                check(size == 1000, "%s: %d bytes written" % (label, size))


def xz_with_dictionary(data, props):
    """An XZ stream whose LZMA2 filter claims the dictionary of the given
    properties byte (36: 1 GiB), its block header CRC-32 made anew."""
    packed = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ))
    at = 12  # the block header, after the stream header
    size = (packed[at] + 1) * 4
    check(packed[at + 1] == 0 and packed[at + 2] == 0x21 and packed[at + 3] == 1,
          "unexpected XZ block header")
    packed[at + 4] = props
    packed[at + size - 4:at + size] = struct.pack("<I", zlib.crc32(packed[at:at + size - 4]))
    return bytes(packed)


def zstd_raw_frame(data, window_log):
    """A Zstandard frame of one raw block whose header asks for a window of
    2**window_log bytes (no content size, no checksum)."""
    descriptor = (window_log - 10) << 3
    return (b"\x28\xb5\x2f\xfd" + bytes([0, descriptor]) +
            struct.pack("<I", (len(data) << 3) | 1)[:3] + data)


def test_dictionaries_above_the_limit_are_refused():
    if NOT_READ:
        skip("this build reads none of these methods")
    data = b"within the limit " * 100
    members = [
        ("lzma-128M", 14, lzma_data(data, dict_size=128 << 20), data, None),
        ("lzma-128M+1", 14, lzma_data(data, dict_size=(128 << 20) + 1), data, None),
        ("lzma-4G", 14, lzma_data(data, dict_size=0xFFFFFFFF), data, None),
        ("xz-1G", 95, xz_with_dictionary(data, 36), data, None),
        ("zstd-window-27", 93, zstd_raw_frame(data, 27), data, None),
        ("zstd-window-28", 93, zstd_raw_frame(data, 28), data, None),
        ("zstd-window-41", 93, zstd_raw_frame(data, 41), data, None),
    ]
    with TempDir() as d:
        archive = write_file(os.path.join(d, "dict.zip"), method_zip(members))
        expect("library_methods_limits", run(["-t", archive]), replace={d: "DIR"})
        expect("library_methods_limits_quiet", run(["-tq", archive]), replace={d: "DIR"})


if __name__ == "__main__":
    run_module(globals())
