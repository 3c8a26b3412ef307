"""Hostile archives: each one is run through kextra and must end with its
expected messages and status, quickly, without writing anything outside the
extraction root.

The archives are written byte by byte here (or cut and patched from the
conformance archives written by PKZIP, when they are there), so every field can lie.  Extractions run in a
sandbox: the working directory is sandbox/work and the root sandbox/work/root;
after the run everything in the sandbox except the root's contents must be as
it was.
"""
import os
import stat
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (PKZIP, PKZIP_ARCHIVES, WINDOWS, Result, TempDir, check, conformance_archives,
                     dos_style_archive, end_record, expect, run, run_module, skip)


def local_header(name, data, method=0, csize=None, usize=None, crc=None, flags=0, extra=b"",
                 name_length=None, extra_length=None):
    return struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, flags, method, 0x6000, 0x2C61,
                       zlib.crc32(data) if crc is None else crc,
                       len(data) if csize is None else csize,
                       len(data) if usize is None else usize,
                       len(name) if name_length is None else name_length,
                       len(extra) if extra_length is None else extra_length) + name + extra


def central_entry(name, data, offset, method=0, csize=None, usize=None, crc=None, flags=0,
                  extra=b"", comment=b"", host=3, external=0, name_length=None):
    return struct.pack("<4sBBHHHHHIIIHHHHHII", b"PK\x01\x02", 20, host, 20, flags, method,
                       0x6000, 0x2C61, zlib.crc32(data) if crc is None else crc,
                       len(data) if csize is None else csize,
                       len(data) if usize is None else usize,
                       len(name) if name_length is None else name_length, len(extra),
                       len(comment), 0, 0, external, offset) + name + extra + comment


def archive(members, comment=b"", comment_length=None):
    """members: list of dicts with name, data and optional fields; "local"
    overrides fields of the local header only."""
    body, central = b"", b""
    for m in members:
        fields = {k: v for k, v in m.items() if k not in ("name", "data", "local")}
        lfields = dict(fields)
        lfields.pop("comment", None)
        lfields.pop("host", None)
        lfields.pop("external", None)
        lfields.update(m.get("local", {}))
        lname = lfields.pop("name", m["name"])
        offset = len(body)
        body += local_header(lname, m["data"], **lfields) + m["data"]
        central += central_entry(m["name"], m["data"], offset, **fields)
    end = end_record(len(members), len(central), len(body), comment)
    if comment_length is not None:
        end = end[:20] + struct.pack("<H", comment_length) + comment
    return body + central + end


class Sandbox(TempDir):
    """A temporary directory with work/ (the working directory of the run)
    and work/root/ (the extraction root)."""

    def __enter__(self):
        super().__enter__()
        self.work = os.path.join(self.path, "work")
        self.root = os.path.join(self.work, "root")
        os.makedirs(self.root)
        self.before = self.snapshot()
        return self

    def snapshot(self):
        seen = {}
        for top, dirs, files in os.walk(self.path):
            for name in dirs + files:
                path = os.path.join(top, name)
                if path == self.root or path.startswith(self.root + os.sep):
                    continue
                st = os.lstat(path)
                seen[os.path.relpath(path, self.path)] = (stat.S_IFMT(st.st_mode), st.st_size,
                                                          st.st_mtime_ns)
        return seen

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        self.before = self.snapshot()
        return path

    def check_outside(self):
        after = self.snapshot()
        check(after == self.before, "changed outside the root: %s" % sorted(
            set(after.items()) ^ set(self.before.items())))

    def root_files(self):
        found = []
        for top, dirs, files in os.walk(self.root):
            for name in files:
                found.append(os.path.relpath(os.path.join(top, name), self.root))
        return sorted(found)


def extract(box, zip_name, *options):
    """Extracts into the root (relative paths, so messages do not depend on
    the temporary directory) and checks that nothing else changed."""
    result = run(list(options) + [zip_name, "-d", "root"], cwd=box.work, timeout=60)
    box.check_outside()
    return result


def raw_members(path):
    """The members of a real archive as (central entry, local header, data)."""
    with open(path, "rb") as f:
        blob = f.read()
    end = blob.rfind(b"PK\x05\x06")
    entries, size, offset = struct.unpack_from("<HII", blob, end + 10)
    result, pos = [], offset
    for _ in range(entries):
        nlen, xlen, clen = struct.unpack_from("<HHH", blob, pos + 28)
        csize, = struct.unpack_from("<I", blob, pos + 20)
        loff, = struct.unpack_from("<I", blob, pos + 42)
        entry = blob[pos:pos + 46 + nlen + xlen + clen]
        lnlen, lxlen = struct.unpack_from("<HH", blob, loff + 26)
        start = loff + 30 + lnlen + lxlen
        result.append((entry, blob[loff:start], blob[start:start + csize]))
        pos += len(entry)
    return result


def rebuild(members):
    body, central = b"", b""
    for entry, local, data in members:
        entry = entry[:42] + struct.pack("<I", len(body)) + entry[46:]
        body += local + data
        central += entry
    return body + central + end_record(len(members), len(central), len(body))


def smallest_member(path, method):
    members = [m for m in raw_members(path) if struct.unpack_from("<H", m[0], 10)[0] == method]
    return min(members, key=lambda m: len(m[2]))


TEXT = b"harmless text\n" * 20


def test_local_name_differs_from_central_name():
    # The central directory shows a harmless name; the local header, which
    # names the output, climbs out of the root.
    for local_name in (b"../evil.txt", b"a/../../evil.txt", b"..\\evil.txt"):
        with Sandbox() as box:
            box.write("t.zip", archive([{"name": b"good.txt", "data": TEXT,
                                         "local": {"name": local_name}}]))
            result = extract(box, "t.zip", "-o")
            tag = local_name.replace(b"\\", b"B").replace(b"/", b"S").replace(b".", b"D")
            expect("hostile_local_name_%s" % tag.decode(), result)
            check(box.root_files() == [], box.root_files())


def test_empty_member_name_is_not_the_previous_name():
    # A member whose name fields are empty must not take the name (and so
    # the output file) of the member before it.
    with Sandbox() as box:
        box.write("t.zip", archive([{"name": b"first.txt", "data": TEXT},
                                    {"name": b"", "data": b"other data\n"}]))
        expect("hostile_empty_name_list", run(["-l", "t.zip"], cwd=box.work))
        expect("hostile_empty_name_extract", extract(box, "t.zip"))
        check(box.root_files() == ["first.txt"], box.root_files())
        with open(os.path.join(box.root, "first.txt"), "rb") as f:
            check(f.read() == TEXT)


def test_many_central_entries_share_one_local_header():
    one = local_header(b"shared.txt", TEXT) + TEXT
    central = b"".join(central_entry(b"copy%02d.txt" % i, TEXT, 0) for i in range(40))
    with Sandbox() as box:
        box.write("t.zip", one + central + end_record(40, len(central), len(one)))
        result = extract(box, "t.zip", "-qq")
        expect("hostile_shared_local_header", result)
        check(box.root_files() == ["shared.txt"], box.root_files())
        with open(os.path.join(box.root, "shared.txt"), "rb") as f:
            check(f.read() == TEXT)


def test_compressed_size_larger_than_the_file():
    deflated = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = deflated.compress(TEXT) + deflated.flush()
    cases = [("stored", 0, TEXT, 0x10000), ("stored_4g", 0, TEXT, 0xFFFFFFFF),
             ("deflated", 8, stream, 0x7FFFFFFF)]
    for tag, method, data, csize in cases:
        with Sandbox() as box:
            box.write("t.zip", archive([{"name": b"big.txt", "data": data, "method": method,
                                         "csize": csize, "usize": len(TEXT),
                                         "crc": zlib.crc32(TEXT)}]))
            expect("hostile_csize_%s_test" % tag, run(["-t", "t.zip"], cwd=box.work))
            expect("hostile_csize_%s_extract" % tag, extract(box, "t.zip"))


def usize_cases(members):
    """Each member of members (tag -> (method, data), or the central entry,
    local header and data of a member taken from an archive) with an
    uncompressed size of 4 GiB - 1 and of 2 GiB - 1."""
    for size_tag, size in (("4g", 0xFFFFFFFF), ("2g", 0x7FFFFFFF)):
        for tag in sorted(members):
            name = "hostile_usize_%s_%s" % (size_tag, tag)
            with Sandbox() as box:
                if len(members[tag]) == 2:
                    method, data = members[tag]
                    box.write("t.zip", archive([{"name": b"small.txt", "data": data,
                                                 "method": method, "usize": size,
                                                 "crc": zlib.crc32(TEXT)}]))
                else:
                    entry, local, data = members[tag]
                    entry = entry[:24] + struct.pack("<I", size) + entry[28:]
                    local = local[:22] + struct.pack("<I", size) + local[26:]
                    box.write("t.zip", rebuild([(entry, local, data)]))
                expect(name + "_test", run(["-t", "t.zip"], cwd=box.work, timeout=30))
                expect(name + "_extract", extract(box, "t.zip", "-qq"))
                for f in box.root_files():
                    check(os.path.getsize(os.path.join(box.root, f)) < 1 << 20, f)


def test_uncompressed_size_of_4_gib_minus_1_on_a_small_member():
    # Each decompressor must stop when the member's data is used up, not
    # when it has produced the declared size.  4 GiB - 1 reads as -1 where
    # the size counts down as a signed number; 2 GiB - 1 is the largest
    # count that does not.
    deflated = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = deflated.compress(TEXT) + deflated.flush()
    usize_cases({"stored": (0, TEXT), "deflated": (8, stream)})


def test_uncompressed_size_of_4_gib_minus_1_on_small_pkzip_members():
    # The same for the shrunk, reduced and imploded members that PKZIP
    # wrote (the smallest one of each method).
    shrunk, reduced, imploded = conformance_archives(
        PKZIP, ["PKZ80A1.ZIP", "PKZ80B4.ZIP", "PKZ110EI.ZIP"])
    usize_cases({"shrunk": smallest_member(shrunk, 1), "reduced": smallest_member(reduced, 5),
                 "imploded": smallest_member(imploded, 6)})


def test_65535_central_entries_all_at_offset_0():
    one = local_header(b"a.txt", TEXT) + TEXT
    central = central_entry(b"a.txt", TEXT, 0) * 65535
    with Sandbox() as box:
        box.write("t.zip", one + central + end_record(65535, len(central), len(one)))
        expect("hostile_65535_entries_test", run(["-tq", "t.zip"], cwd=box.work))
        listing = run(["-l", "t.zip"], cwd=box.work)
        lines = listing.out.splitlines(True)
        check(len(lines) == 65535 + 5, "%d lines" % len(lines))
        expect("hostile_65535_entries_list",
               Result(b"".join(lines[:4] + lines[-2:]), listing.err, listing.status))


def test_comment_length_past_the_end_of_the_file():
    with Sandbox() as box:
        box.write("t.zip", archive([{"name": b"a.txt", "data": TEXT}], b"short comment",
                                   comment_length=65535))
        expect("hostile_comment_past_end", run(["-l", "t.zip"], cwd=box.work))


def test_archive_is_a_link_a_device_or_a_directory():
    if WINDOWS:
        skip("symbolic links, named pipes and /dev/null are POSIX things")
    with Sandbox() as box:
        box.write("good.zip", archive([{"name": b"a.txt", "data": TEXT}]))
        os.symlink("good.zip", os.path.join(box.work, "link.zip"))
        os.symlink("missing.zip", os.path.join(box.work, "dangling"))
        os.mkfifo(os.path.join(box.work, "fifo"))
        os.mkdir(os.path.join(box.work, "folder"))
        os.mkdir(os.path.join(box.work, "both"))
        os.mkdir(os.path.join(box.work, "both.zip"))
        box.before = box.snapshot()
        for tag, name in (("symlink", "link.zip"), ("dangling_symlink", "dangling"),
                          ("device", "/dev/null"), ("fifo", "fifo"), ("directory", "folder"),
                          ("directory_and_zip_directory", "both")):
            expect("hostile_archive_%s" % tag, run(["-l", name], cwd=box.work, timeout=20))
        box.check_outside()


def test_name_of_65535_bytes():
    # The name is cut when it is read; a cut name is never written (it
    # could be another member's), on Windows with its 8.3 form neither.
    name = b"n" * 65535
    with Sandbox() as box:
        box.write("t.zip", archive([{"name": name, "data": TEXT}]))
        expect("hostile_name_65535", extract(box, "t.zip"))
        check(box.root_files() == [], box.root_files())


def test_extra_field_of_65535_bytes():
    extra = struct.pack("<HH", 0x7777, 65531) + bytes(range(256)) * 255 + bytes(251)
    check(len(extra) == 65535)
    with Sandbox() as box:
        box.write("t.zip", archive([{"name": b"x.txt", "data": TEXT, "extra": extra}]))
        expect("hostile_extra_65535", extract(box, "t.zip"))
        check(box.root_files() == ["x.txt"], box.root_files())


def cut_points(size):
    points = {0, 1, 21, 22, size // 2, size - 23, size - 22, size - 21, size - 1}
    points.update(size * k // 13 for k in range(1, 13))
    return sorted(p for p in points if 0 <= p < size)[:12]


def check_truncated_copies(archives):
    """A copy cut short has lost its end record: the engine must say so and
    return "no archive" at every cut.  A copy that keeps its directory but
    loses the data before it makes every member fail, with an error status.
    archives: (label, bytes)."""
    expected_err = (b"  End-of-central-directory signature not found.  Either this file is not\n"
                    b"  a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
                    b"  latter case the central directory and zipfile comment will be found on\n"
                    b"  the last disk(s) of this archive.\n\n")
    for path, blob in archives:
        directory = blob.rfind(b"PK\x05\x06")
        entries, size, offset = struct.unpack_from("<HII", blob, directory + 10)
        for cut in cut_points(len(blob)):
            with Sandbox() as box:
                box.write("cut.zip", blob[:cut])
                result = extract(box, "cut.zip", "-q")
                check(result.status == 9, "%s cut at %d: %r" % (path, cut, result))
                check(expected_err in result.err, "%s cut at %d: %r" % (path, cut, result))
                check(box.root_files() == [], box.root_files())
            if cut >= offset:
                continue
            with Sandbox() as box:
                box.write("hole.zip", blob[:cut] + blob[offset:])
                result = extract(box, "hole.zip", "-q")
                check(result.status in (1, 2, 3, 51), "%s hole at %d: %r" % (path, cut, result))
                check(b"missing %d bytes" % (offset - cut) in result.err,
                      "%s hole at %d: %r" % (path, cut, result))
                test = run(["-tq", "hole.zip"], cwd=box.work)
                check(test.status in (1, 2, 3, 51), "%s hole at %d: %r" % (path, cut, test))


def test_truncated_copies_of_a_dos_style_archive():
    check_truncated_copies([("DOS.ZIP", dos_style_archive())])


def test_truncated_copies_of_every_pkzip_archive():
    archives = []
    for path in conformance_archives(PKZIP, PKZIP_ARCHIVES):
        with open(path, "rb") as f:
            archives.append((path, f.read()))
    check_truncated_copies(archives)


if __name__ == "__main__":
    run_module(globals())
