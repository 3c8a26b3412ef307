"""kexlist on archives written field by field: the attribute texts of every
host style, methods and flags, extra fields, comments, the end-record
description of single- and multi-part archives, header-line forms, empty
and damaged directories."""
import os
import struct

from harness import Result, TempDir, expect, run, run_module
from report_zip import Entry, build, dos_date, dos_time, unix, write

EA_BLOCK = struct.pack("<HHI", 9, 4, 4321)
EA_BLOCK_EMPTY = struct.pack("<HHI", 9, 4, 0)
TIME_BLOCK = b"UT\x05\x00\x01\x00\x00\x00\x00"


def transcript(directory, runs):
    """Runs kexlist with each argument list in directory; one transcript,
    each run headed by its command line and status."""
    out, err, worst = b"", b"", 0
    for args in runs:
        r = run(args, cwd=directory, name="kexlist")
        head = ("$ kexlist %s  [status %d]\n" % (" ".join(args), r.status)).encode()
        out += head + r.out
        err += head + r.err
        worst = max(worst, r.status)
    return Result(out, err, worst)


def attribute_entries():
    when = dict(date=dos_date(2002, 1, 15), time=dos_time(10, 30, 8))
    return [
        # Unix: set-user, set-group and sticky bits, with and without the
        # execute bits under them; directory and link types.
        Entry("bin/suid-sgid-sticky", b"x" * 10, host=3, version=30, external=unix(0o107777), **when),
        Entry("bin/sgid-no-group-x", b"x" * 10, host=3, version=30, external=unix(0o102745), **when),
        Entry("bin/", host=3, version=30, external=unix(0o40755) | 0x10, **when),
        Entry("bin/link", b"target", host=3, version=30, external=unix(0o120777), **when),
        Entry("plain", b"p" * 1000, host=3, version=30, method=8, flags=6, compressed=455,
              external=unix(0o100644), **when),
        # VMS protection, all bits and a partial set; Amiga bits.
        Entry("VMS.COM;1", b"v" * 20, host=2, version=42, external=unix(0o777), **when),
        Entry("VMS.DAT;3", b"v" * 20, host=2, version=42, external=unix(0o640), **when),
        Entry("amiga.info", b"a" * 20, host=1, version=10, external=(0x0400 | 0xaf) << 16, **when),
        Entry("amigadir", host=1, version=10, external=(0x0800 | 0x0f) << 16, **when),
        # MS-DOS: an executable name with the archive bit only, read-only
        # hidden system, and a volume label (8.3 form, dot removed).
        Entry("SETUP.EXE", b"m" * 30, host=0, version=20, external=0x20, **when),
        Entry("IO.SYS", b"s" * 30, host=0, version=20, external=0x27, **when),
        Entry("DISKLABE.L01", host=0, version=20, external=0x08, **when),
        Entry("NTFS.BAT", b"n" * 5, host=11, version=63, external=0x20 | (0x81a4 << 16), **when),
        # Encrypted (12 header bytes), text, a data descriptor with and
        # without an extra field, OS/2 extended attributes with a size and
        # with size 0, an unknown extra block.
        Entry("secret.txt", b"e" * 112, host=3, version=20, flags=1, internal=1, uncompressed=100,
              external=unix(0o100600), **when),
        Entry("streamed", b"d" * 40, host=3, version=20, flags=8, method=8, uncompressed=80,
              external=unix(0o100644), **when),
        Entry("streamed-extra", b"d" * 40, host=3, version=20, flags=9, method=8, uncompressed=80,
              extra=TIME_BLOCK, external=unix(0o100644), **when),
        Entry("OS2.INI", b"o" * 50, host=6, version=20, extra=EA_BLOCK, external=0x20, **when),
        Entry("OS2.EMP", b"o" * 50, host=6, version=20, extra=EA_BLOCK_EMPTY, external=0x21, **when),
        Entry("timed", b"t" * 5, host=3, version=30, extra=TIME_BLOCK, external=unix(0o100644), **when),
        # Methods and their flag variants; a grown member; a month the
        # calendar does not have; hosts above the table; a control byte.
        Entry("imploded", b"i" * 60, host=0, version=10, method=6, flags=6, uncompressed=100, **when),
        Entry("imploded4", b"i" * 60, host=0, version=10, method=6, flags=0, uncompressed=100, **when),
        Entry("shrunk", b"s" * 60, host=0, method=1, uncompressed=100, **when),
        Entry("reduced", b"r" * 60, host=0, method=5, uncompressed=100, **when),
        Entry("tokens", b"k" * 60, host=0, method=7, uncompressed=100, **when),
        Entry("fast", b"f" * 60, host=0, method=8, flags=4, uncompressed=100, **when),
        Entry("method12", b"u" * 150, host=0, method=12, uncompressed=100, **when),
        Entry("month13", b"", host=0, date=dos_date(1999, 13, 5), time=dos_time(23, 59, 58)),
        Entry("month0", b"", host=0, date=dos_date(1999, 0, 5)),
        Entry("far-host", b"z", host=200, needed_host=40, version=99, external=unix(0o100755), **when),
        Entry("tab\there", b"z", host=3, external=unix(0o100644), **when),
        # A file comment with CR LF and an ESC byte.
        Entry("commented", b"c" * 3, host=3, external=unix(0o100644), comment=b"first\r\nsecond \x1b[1m", **when),
    ]


def test_attribute_texts_methods_and_extra_fields():
    with TempDir() as d:
        write(os.path.join(d, "attrs.zip"), build(attribute_entries(), comment=b"archive comment\r\nline two"))
        expect("report_entries_attributes", transcript(d, [
            ["attrs.zip"], ["-m", "attrs.zip"], ["-l", "attrs.zip"], ["-v", "attrs.zip"],
            ["-1", "attrs.zip"], ["-2htz", "attrs.zip", "bin/*", "*.EXE"],
            ["-z", "attrs.zip", "VMS*", "-x", "*;3"], ["-lt", "attrs.zip", "secret.txt"]]))


def test_end_record_descriptions():
    entries = [Entry("one", b"1", external=unix(0o100644)), Entry("two", b"22", external=unix(0o100644))]
    with TempDir() as d:
        # One part of several: the central directory is on this disk.
        write(os.path.join(d, "part1.zip"), build(entries, disk=1, start_disk=1, entries_here=1, total=2))
        write(os.path.join(d, "part3.zip"), build(entries[:1], disk=3, start_disk=3))
        # Not the disk the directory starts on.
        write(os.path.join(d, "part2.zip"), build(entries, disk=2, start_disk=1))
        write(os.path.join(d, "single.zip"), build(entries[:1], comment=b"only one\x1b[0m"))
        write(os.path.join(d, "empty.zip"), build([]))
        write(os.path.join(d, "x" * 34 + ".zip"), build(entries))
        write(os.path.join(d, "y" * 35 + ".zip"), build(entries))
        write(os.path.join(d, "stub.zip"), build(entries, prefix=b"MZ" + b"\0" * 98))
        expect("report_entries_end_record", transcript(d, [
            ["-v", "part1.zip"], ["-vt", "part3.zip"], ["part1.zip"], ["-v", "part2.zip"], ["part2.zip"],
            ["-v", "single.zip"], ["-z", "single.zip"], ["-2z", "single.zip"], ["-1z", "single.zip"],
            ["empty.zip"], ["-v", "empty.zip"],
            ["-h", "x" * 34 + ".zip"], ["-h", "y" * 35 + ".zip"], ["-hv", "y" * 35 + ".zip"],
            ["-v", "stub.zip"], ["-v", "missing"]]))


def test_end_record_far_from_the_end_is_found():
    # A 65535-byte comment and trailing bytes put the end record about 70000
    # bytes before the end of the file, beyond the normal mode's search; the
    # report mode searches the whole file.
    with TempDir() as d:
        write(os.path.join(d, "far.zip"), build([Entry("one", b"1", external=unix(0o100644))],
                                                 comment=b"c" * 65535) + b"T" * 4500)
        expect("report_entries_far_end_record", transcript(d, [["far.zip"], ["-1", "far.zip"]]))


def test_damaged_directories():
    entries = [Entry("one", b"1", external=unix(0o100644)), Entry("two", b"22", external=unix(0o100644)),
               Entry("three", b"333", external=unix(0o100644))]
    good = build(entries)
    central = good.index(b"PK\x01\x02")
    second = good.index(b"PK\x01\x02", central + 4)
    with TempDir() as d:
        # The second central header's signature is broken.
        write(os.path.join(d, "badsig.zip"), good[:second] + b"XK" + good[second + 2:])
        # The end record counts one entry fewer than there are.
        write(os.path.join(d, "short.zip"), build(entries, total=2, central_size=len(good) - central - 22))
        # The archive comment runs past the end of the file.
        write(os.path.join(d, "cut.zip"), build(entries, comment=b"a comment that is cut", cut_comment=10))
        # A name longer than the name buffer.
        write(os.path.join(d, "longname.zip"), build([Entry("n" * 300, b"x", external=unix(0o100644))] + entries[:1]))
        # An entry without a name after one with a name.
        write(os.path.join(d, "noname.zip"), build(entries[:1] + [Entry("", b"x", external=unix(0o100644))]))
        expect("report_entries_damaged", transcript(d, [
            ["badsig.zip"], ["-v", "badsig.zip"], ["short.zip"], ["-v", "cut.zip"], ["-z", "cut.zip"],
            ["-t", "longname.zip"], ["noname.zip"], ["-1", "noname.zip"]]))


if __name__ == "__main__":
    run_module(globals())
