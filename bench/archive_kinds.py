"""Which reader extracts which kind of modern ZIP archive.

Writes one archive of each kind with a writer other than kextra where one
exists (7-Zip's 7zz, Python's zipfile), or with the few bytes of our own
that the kind needs where neither writes it, then extracts each with every
kextra given on the command line, with 7zz and with bsdtar, and compares
the files written with the files put in.  Prints a table (OK: every file
byte for byte; the first line of the reader's complaint otherwise) and, per
reader, how many of the kinds that 7zz or bsdtar extract it extracts too.

    python3 bench/archive_kinds.py [--big] KEXTRA [KEXTRA ...]

Several kextra builds (an older one, say) go side by side in one run.
--big adds a member of more than 4 GiB of zeros (a few seconds of 7zz).
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

TEXT = b"".join(b"line %d of a text that repeats itself now and then\n" % (i % 97)
                for i in range(20000))


def payload():
    """The files every archive holds (name, bytes)."""
    return [("docs/readme.txt", TEXT), ("bin/data.bin", bytes(range(256)) * 300),
            ("empty.txt", b"")]


def write_tree(root, files):
    for name, data in files:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def seven_zip(method, files=None, extra=()):
    def make(path, work):
        src = os.path.join(work, "src")
        write_tree(src, files or payload())
        subprocess.run(["7zz", "a", "-tzip", "-mm=" + method, *extra, path, "."], cwd=src,
                       stdout=subprocess.DEVNULL, check=True)
    return make


def python_zip(compression, files=None, force_zip64=False, streamed=False):
    def make(path, work):
        class Unseekable:
            def __init__(self, f):
                self.f = f

            def write(self, b):
                return self.f.write(b)

            def flush(self):
                self.f.flush()

        with open(path, "wb") as raw:
            target = Unseekable(raw) if streamed else raw
            with zipfile.ZipFile(target, "w", compression) as z:
                for name, data in files or payload():
                    with z.open(name, "w", force_zip64=force_zip64) as member:
                        member.write(data)
    return make


def many_members(count):
    return python_zip(zipfile.ZIP_STORED,
                      files=[("m/%05d.txt" % i, b"%d\n" % i) for i in range(count)])


def own_member(name, data, method, packed, extra=b"", flags=0, version=63):
    """A one-member archive in the classic layout with the given bytes."""
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, version, flags, method, 0, 0x21, crc,
                        len(packed), len(data), len(name), len(extra)) + name + extra
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x31E, version, flags, method,
                          0, 0x21, crc, len(packed), len(data), len(name), len(extra), 0, 0,
                          0, 0o100644 << 16, 0) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                      len(local) + len(packed), 0)
    return local + packed + central + end


def own(name, data, method, compress, **fields):
    def make(path, work):
        with open(path, "wb") as f:
            f.write(own_member(name, data, method, compress(data), **fields))
    return make


def xz(data):
    import lzma
    return lzma.compress(data, format=lzma.FORMAT_XZ)


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def unicode_path_field(header_name, utf8_name):
    body = struct.pack("<BI", 1, zlib.crc32(header_name)) + utf8_name
    return struct.pack("<HH", 0x7075, len(body)) + body


def big_member(path, work):
    src = os.path.join(work, "src")
    os.makedirs(src)
    with open(os.path.join(src, "zeros.bin"), "wb") as f:
        f.truncate((4 << 30) + (1 << 20))
    subprocess.run(["7zz", "a", "-tzip", "-mx=1", path, "zeros.bin"], cwd=src,
                   stdout=subprocess.DEVNULL, check=True)


UTF8_FILES = [("Ünïcødé/日本語.txt", TEXT[:500]), ("emoji-\U0001F600.txt", b"smile\n")]
KINDS = [
    ("deflate, 7zz", seven_zip("Deflate")),
    ("Deflate64, 7zz", seven_zip("Deflate64")),
    ("bzip2, 7zz", seven_zip("BZip2")),
    ("LZMA, 7zz", seven_zip("LZMA")),
    ("LZMA with end marker, 7zz", seven_zip("LZMA:eos")),
    ("PPMd, 7zz", seven_zip("PPMd")),
    ("bzip2, zipfile", python_zip(zipfile.ZIP_BZIP2)),
    ("LZMA, zipfile", python_zip(zipfile.ZIP_LZMA)),
    ("XZ, own bytes", own(b"x.txt", TEXT, 95, xz)),
    ("Zstandard, own bytes", own(b"z.txt", TEXT, 93, zstd)),
    ("Zip64 fields, zipfile", python_zip(zipfile.ZIP_DEFLATED, force_zip64=True)),
    ("Zip64 streamed, zipfile", python_zip(zipfile.ZIP_DEFLATED, force_zip64=True,
                                           streamed=True)),
    ("70,000 members, zipfile", many_members(70000)),
    ("UTF-8 names, 7zz", seven_zip("Deflate", files=[(n, d) for n, d in UTF8_FILES])),
    ("UTF-8 names, zipfile", python_zip(zipfile.ZIP_DEFLATED, files=UTF8_FILES)),
    ("Unicode path field, own bytes",
     own("caf\x82.txt".encode("latin-1"), b"coffee\n", 0, lambda d: d, version=20,
         extra=unicode_path_field("caf\x82.txt".encode("latin-1"), "café.txt".encode()))),
]
EXPECTED = {"XZ, own bytes": [("x.txt", TEXT)], "Zstandard, own bytes": [("z.txt", TEXT)],
            "70,000 members, zipfile": [("m/%05d.txt" % i, b"%d\n" % i) for i in range(70000)],
            "UTF-8 names, 7zz": UTF8_FILES, "UTF-8 names, zipfile": UTF8_FILES,
            "Unicode path field, own bytes": [("café.txt", b"coffee\n")],
            "over 4 GiB, 7zz": None}


def same_files(root, files):
    if files is None:  # the big member: its size and its zeros, read in pieces
        path = os.path.join(root, "zeros.bin")
        if not os.path.isfile(path) or os.path.getsize(path) != (4 << 30) + (1 << 20):
            return "wrong size"
        with open(path, "rb") as f:
            while True:
                block = f.read(1 << 24)
                if not block:
                    return None
                if block.count(0) != len(block):
                    return "not zeros"
    found = sorted(os.path.relpath(os.path.join(d, n), root)
                   for d, _, names in os.walk(root) for n in names)
    if found != sorted(n for n, _ in files):
        return "names differ: %s" % ", ".join(found[:3])
    for name, data in files:
        with open(os.path.join(root, name), "rb") as f:
            if f.read() != data:
                return "%s differs" % name
    return None


def readers(kextras):
    out = [("kextra %d" % (i + 1) if len(kextras) > 1 else "kextra",
            lambda a, d, k=k: [k, "-qq", "-o", a, "-d", d]) for i, k in enumerate(kextras)]
    out.append(("7zz", lambda a, d: ["7zz", "x", "-y", "-o" + d, a]))
    out.append(("bsdtar", lambda a, d: ["bsdtar", "-x", "-f", a, "-C", d]))
    return out


def main():
    args = sys.argv[1:]
    big = "--big" in args
    kextras = [os.path.abspath(a) for a in args if a != "--big"]
    if not kextras:
        sys.exit(__doc__)
    for tool in ("7zz", "bsdtar", "zstd"):
        if not shutil.which(tool):
            sys.exit("%s is missing (scripts/install-deps.sh installs it)" % tool)
    kinds = KINDS + ([("over 4 GiB, 7zz", big_member)] if big else [])
    table = []
    with tempfile.TemporaryDirectory() as work:
        for number, (kind, make) in enumerate(kinds):
            home = os.path.join(work, str(number))
            os.makedirs(home)
            archive = os.path.join(home, "a.zip")
            make(archive, home)
            row = []
            for reader, command in readers(kextras):
                out = os.path.join(home, "out-" + reader.replace(" ", ""))
                os.makedirs(out)
                proc = subprocess.run(command(archive, out), stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, check=False)
                wrong = same_files(out, EXPECTED.get(kind, payload()))
                if wrong is None and proc.returncode == 0:
                    row.append("OK")
                else:
                    lines = [ln for ln in proc.stdout.decode("utf-8", "replace").splitlines()
                             if ln.strip()]
                    row.append("status %d: %s" % (proc.returncode,
                                                  (wrong or (lines[-1] if lines else ""))[:40]))
                shutil.rmtree(out)
            shutil.rmtree(home)
            table.append((kind, row))
    names = [r for r, _ in readers(kextras)]
    print("| kind | " + " | ".join(names) + " |")
    print("|---" * (len(names) + 1) + "|")
    for kind, row in table:
        print("| %s | %s |" % (kind, " | ".join(row)))
    peers = [row for _, row in table if row[-1] == "OK" or row[-2] == "OK"]
    for i, name in enumerate(names[:-2]):
        read = sum(1 for row in peers if row[i] == "OK")
        print("%s extracts %d of the %d kinds that 7zz or bsdtar extract" %
              (name, read, len(peers)))


if __name__ == "__main__":
    main()
