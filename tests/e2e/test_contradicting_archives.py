"""Archives whose data contradict their headers, whose names do not fit or
hide control bytes, and destinations that hold links: one table of small
archives written here, each row run through kextra (listing, test or
extraction) and compared with its expected output, errors and status.  No
row may report success while data is lost, merge two members into one file,
or write outside the extraction root.

Each row: the case's name, the archive's members (dicts for
test_hostile.archive), the runs (each a tag and kextra's options, -d root
added for extractions), an optional preparation of the sandbox before the
runs, and an optional check of the sandbox after them.
"""
import os
import stat
import sys
import threading
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WINDOWS, Skipped, check, expect, run, run_module, skip
from test_hostile import Sandbox, archive, extract

TEXT = b"harmless text\n" * 20
BOMB = b"\0" * (4 << 20)


def deflated(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def member(name, data, **fields):
    return dict(name=name, data=data, **fields)


def unix(name, data, mode):
    return member(name, data, host=3, external=mode << 16)


def sizes(box, *names):
    return [os.path.getsize(os.path.join(box.root, n)) for n in names]


def root_size(name, size):
    def check_size(box):
        check(sizes(box, name) == [size], sizes(box, name))
    return check_size


def nothing_written(box):
    check(box.root_files() == [], box.root_files())


def only(*names):
    def check_files(box):
        check(box.root_files() == sorted(names), box.root_files())
    return check_files


LONG_A = b"n" * 297 + b"a"
LONG_B = b"n" * 297 + b"b"
NAME_100 = b"m" * 100
# A root of 165 characters: with its '/' and the 100-byte name the path
# passes the limit of 260, while root/ and the name stay far below it.
DEEP_ROOT = "root/" + "d" * 160

CONTROL_NAMES = [b"c0\x1b[31m\x07.txt", b"c1\x9b31m\x85\x7f.txt", b"dir\x9d/inner\x01.txt"]


def planted_link(box):
    # Wine shows a POSIX symbolic link to a directory to a Windows program
    # as a reparse point, as Windows shows a junction or a symbolic link.
    os.makedirs(os.path.join(box.path, "outside"))
    os.symlink("../../outside", os.path.join(box.root, "a"))
    box.before = box.snapshot()


def planted_file_link(box):
    if WINDOWS:
        skip("Wine shows a POSIX symbolic link to a file as a plain file")
    os.makedirs(os.path.join(box.path, "outside"))
    with open(os.path.join(box.path, "outside", "c.txt"), "wb") as f:
        f.write(b"outside\n")
    os.symlink("../../outside/c.txt", os.path.join(box.root, "c.txt"))
    box.before = box.snapshot()


def link_root(box):
    os.makedirs(os.path.join(box.work, "real"))
    os.symlink("real", os.path.join(box.work, "rootlink"))
    box.before = box.snapshot()


def linked_root_used(box):
    check(os.listdir(os.path.join(box.work, "real")) == ["a"], os.listdir(box.work))


def posix_only(reason):
    def prepare(box):
        if WINDOWS:
            skip(reason)
    return prepare


def modes_kept(box):
    want = {"x0755": 0o755, "x0644": 0o644, "x04755": 0o755, "x0666": 0o644, "dos.txt": 0o644}
    got = {n: stat.S_IMODE(os.stat(os.path.join(box.root, n)).st_mode) for n in want}
    check(got == want, "%r" % {n: oct(m) for n, m in got.items()})


LISTING = ("-l", "-t", "-p")

CASES = [
    # The bomb: 4 MiB of zeros that declare 1 KiB.  Writing stops there.
    ("bomb", [member(b"bomb.bin", deflated(BOMB), method=8, usize=1024, crc=zlib.crc32(BOMB))],
     [("test", ["-t"], None), ("extract", [], root_size("bomb.bin", 1024)),
      ("extract_quiet", ["-q"], root_size("bomb.bin", 1024)), ("pipe", ["-p"], None)], None),
    # A stored member of 5 bytes that declares 4 GiB - 1.
    ("stored_4g", [member(b"five.txt", b"12345", usize=0xFFFFFFFF)],
     [("test", ["-t"], None), ("extract", ["-q"], root_size("five.txt", 5))], None),
    # A deflate stream that ends (final block, right CRC) short of its size.
    ("short_stream", [member(b"short.txt", deflated(TEXT), method=8, usize=1000,
                             crc=zlib.crc32(TEXT)),
                      member(b"good.txt", TEXT)],
     [("test", ["-t"], None), ("extract", [], only("good.txt", "short.txt"))], None),
    # Bit 3: the local header's sizes are 0; the central directory's count.
    ("data_descriptor", [member(b"dd.txt", deflated(TEXT), method=8, flags=8, usize=len(TEXT),
                                crc=zlib.crc32(TEXT), local={"csize": 0, "usize": 0, "crc": 0})],
     [("test", ["-t"], None), ("extract", [], only("dd.txt"))], None),
    # Two names of 298 bytes that differ only at the end: neither is cut
    # into the other.  The run goes on with the next member.
    ("long_names", [member(LONG_A, b"first\n"), member(LONG_B, b"second\n"),
                    member(b"after.txt", TEXT)],
     [("extract", [], only("after.txt"))], None),
    # A name that fits below root/ but not below a deeper root.
    ("long_for_root", [member(NAME_100, TEXT)],
     [("extract", [], only(NAME_100.decode())), ("extract_deep", ["-d", DEEP_ROOT], nothing_written)],
     None),
    # An MS-DOS directory entry without '/', then a member inside it; with -j
    # the entry makes nothing, as one with '/' does.
    ("dos_directory", [member(b"DEF", b"", host=0, external=0x10),
                       member(b"DEF/FOO", TEXT, host=0, external=0x20)],
     [("extract", [], only(os.path.join("def", "foo"))), ("extract_junk", ["-j"], only("foo"))],
     None),
    # Names with C0, DEL and C1 bytes: every line shows them escaped.
    ("control_names", [member(n, TEXT) for n in CONTROL_NAMES],
     [("list", ["-l"], None), ("test", ["-t"], None), ("extract", [], None)], None),
    # Status 50: a name that cannot be created ("." and "./." are the root
    # itself), and a file member where a directory of that name exists.
    ("cannot_create", [member(b".", TEXT), member(b"./.", TEXT), member(b"d/", b""),
                       member(b"d", TEXT), member(b"ok.txt", TEXT)],
     [("extract", [], only("ok.txt"))], None),
    # Links planted in the destination, to outside the root: a directory
    # link (for a file in it and for a new directory in it) and a file link
    # (replaced with -o); the members after them are extracted.
    ("planted_link", [member(b"a/b.txt", TEXT), member(b"a/new/d.txt", TEXT),
                      member(b"ok.txt", TEXT)],
     [("extract", ["-o"], only("ok.txt"))], planted_link),
    ("planted_file_link", [member(b"c.txt", TEXT), member(b"ok.txt", TEXT)],
     [("extract", ["-o"], None)], planted_file_link),
    # The root itself may be a link: the user chose it.
    ("root_is_link", [member(b"a", TEXT)], [("extract", ["-d", "rootlink"], linked_root_used)],
     link_root),
    # Unix modes: kept, less the umask (022 here), never setuid; a member
    # from another host keeps the usual mode.
    ("unix_modes", [unix(b"x0755", b"#!/bin/sh\n", 0o100755), unix(b"x0644", TEXT, 0o100644),
                    unix(b"x04755", TEXT, 0o104755), unix(b"x0666", TEXT, 0o100666),
                    member(b"dos.txt", TEXT, host=0, external=0x20)],
     [("extract", [], modes_kept)], posix_only("the Windows build sets no Unix modes")),
]


def run_case(name, members, runs, prepare):
    for tag, options, after in runs:
        with Sandbox() as box:
            box.write("t.zip", archive(members))
            if prepare:
                prepare(box)
            if any(o in LISTING for o in options):
                result = run(options + ["t.zip"], cwd=box.work, timeout=60,
                             raw_out="-p" in options)
                if "-p" in options:
                    check(result.out == BOMB[:1024], "%d bytes out" % len(result.out))
                    result.out = b""
            elif "-d" in options:
                # Another root: the sandbox around it may change.
                result = run(["t.zip"] + options, cwd=box.work, timeout=60)
            else:
                result = extract(box, "t.zip", *options)
            expect("contradicting_%s_%s" % (name, tag), result)
            if after:
                after(box)


def test_table():
    old = os.umask(0o022)
    try:
        skipped = []
        for case in CASES:
            try:
                run_case(*case)
            except Skipped as reason:
                skipped.append("%s (%s)" % (case[0], reason))
        if skipped:
            print("rows skipped: " + "; ".join(skipped))
    finally:
        os.umask(old)


def test_link_swapped_in_between_two_members():
    # The first member's output is a named pipe, so the run waits there while
    # its directory is moved away and a link to outside the root takes its
    # place.  The second member, in the same directory, must not follow it.
    if WINDOWS:
        skip("the swap uses a POSIX named pipe and symbolic link")
    with Sandbox() as box:
        # More than a pipe holds, so that kextra waits until it is read.
        big = TEXT * 1000
        box.write("t.zip", archive([member(b"a/pipe", big), member(b"a/b.txt", TEXT)]))
        os.makedirs(os.path.join(box.root, "a"))
        os.mkfifo(os.path.join(box.root, "a", "pipe"))
        outside = os.path.join(box.path, "outside")
        os.makedirs(outside)
        box.before = box.snapshot()
        got = {}

        def swap():
            moved = os.path.join(box.root, "moved")
            fifo = os.path.join(box.root, "a", "pipe")
            # Opening waits for kextra to open the pipe for writing; its
            # writes then wait for the reads after the swap.
            fd = os.open(fifo, os.O_RDONLY)
            os.rename(os.path.join(box.root, "a"), moved)
            os.symlink("../../outside", os.path.join(box.root, "a"))
            with os.fdopen(fd, "rb") as f:
                got["data"] = f.read()

        # A daemon: when kextra never opens the pipe, the test fails instead
        # of waiting for the thread.
        swapper = threading.Thread(target=swap, daemon=True)
        swapper.start()
        result = run(["-o", "t.zip", "-d", "root"], cwd=box.work, timeout=60)
        swapper.join(10)
        check(not swapper.is_alive(), "the pipe was never opened: %r" % result)
        check(got.get("data") == big, "%d bytes" % len(got.get("data", b"")))
        check(os.listdir(outside) == [], os.listdir(outside))
        expect("contradicting_link_swapped", result)


if __name__ == "__main__":
    run_module(globals())
