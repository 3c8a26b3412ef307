"""UTF-8 member names: general purpose bit 11 (the name is UTF-8) and the
Unicode path extra field (7075 hexadecimal: version 1, the CRC-32 of the
header's name, the UTF-8 name), taken only when that CRC-32 matches the
header's name.  The listing shows the name that extraction writes: a UTF-8
name as UTF-8, with a C1 control character (U+0080 to U+009F) shown as
M-^x and written as '_'; a name that is not valid UTF-8 stays a classic
name, shown and written as before.  The names hold characters outside
every code page (CJK, an emoji).

On Linux the name is written as its UTF-8 bytes.  The Windows build writes
through the wide-character file functions, so that Wine's file on the
Linux side has the same UTF-8 name.
"""
import os
import struct
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WINDOWS, Result, check, expect, run, run_module  # noqa: E402
from test_hostile import Sandbox  # noqa: E402
from extract_archives import Member, build  # noqa: E402

UTF8 = 0x800


def unicode_path(header_name, name, crc=None, version=1):
    """The Unicode path extra field for a header holding header_name."""
    if crc is None:
        crc = zlib.crc32(header_name)
    body = struct.pack("<BI", version, crc) + name.encode("utf-8")
    return struct.pack("<HH", 0x7075, len(body)) + body


def data(name):
    return b"data of " + name + b"\n"


CJK = "日本語/ファイル.txt"
EMOJI = "emoji_\U0001F600_中文.txt"
FROM_FIELD = "café_Ω_한국어.txt"
# Header name in code page 437 ("caf\x82.txt") with the field above.
CP437_NAME = b"caf\x82.txt"

MEMBERS = [
    # bit 11 with valid UTF-8
    Member(CJK.encode(), data(CJK.encode()), flags=UTF8),
    Member(EMOJI.encode(), data(EMOJI.encode()), flags=UTF8),
    # the extra field with a matching CRC-32 names the member
    Member(CP437_NAME, data(FROM_FIELD.encode()), extra=unicode_path(CP437_NAME, FROM_FIELD)),
    # a CRC-32 that does not match the header's name: the field is ignored
    Member(b"bad_crc.txt", data(b"bad_crc.txt"),
           extra=unicode_path(b"bad_crc.txt", "ignored_名前.txt", crc=0x12345678)),
    # a field of another version is ignored too
    Member(b"version2.txt", data(b"version2.txt"),
           extra=unicode_path(b"version2.txt", "ignored_v2.txt", version=2)),
    # bit 11 with invalid UTF-8 (a cut sequence holding 9B): a classic name
    Member(b"cut\xe6\x9b.txt", data(b"cut"), flags=UTF8),
    # U+0085 (C2 85) in a UTF-8 name: shown as M-^E, written as '_'
    Member("nel\u0085x.txt".encode(), data(b"nel"), flags=UTF8),
    # the same bytes without bit 11: a classic name, shown and written as ever
    Member("cls\u0085x.txt".encode(), data(b"cls"), flags=0),
]

# Members whose UTF-8 name leads out of the root are refused; so is a
# field that brings ".." into a harmless header name.  A leading '/' is
# dropped, as in every name: the path stays below the root.
HOSTILE = [
    Member("../逃げ.txt".encode(), b"out\n", flags=UTF8),
    Member(b"harmless.txt", b"out\n", extra=unicode_path(b"harmless.txt", "../外.txt")),
    Member(b"abs.txt", b"out\n", extra=unicode_path(b"abs.txt", "/絶対/x.txt")),
    Member("ok_終わり.txt".encode(), b"ok\n", flags=UTF8),
]


def files_below(root):
    found = {}
    top_bytes = os.fsencode(root)
    for top, dirs, files in os.walk(top_bytes):
        for name in files:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, top_bytes).replace(os.fsencode(os.sep), b"/")
            with open(path, "rb") as f:
                found[relative] = f.read()
    return found


def test_listing_shows_utf8_names():
    with Sandbox() as box:
        box.write("t.zip", build(MEMBERS))
        expect("utf8_names_listing", run(["-l", "t.zip"], cwd=box.work))
        expect("utf8_names_verbose_listing", run(["-v", "t.zip"], cwd=box.work))


def test_report_mode_names_the_members_as_the_listing_does():
    # The name of the Unicode path field, too, in the names-only, line and
    # verbose formats.
    with Sandbox() as box:
        box.write("t.zip", build(MEMBERS))
        out, err, worst = b"", b"", 0
        for args in (["-1", "t.zip"], ["-s", "t.zip"], ["-v", "t.zip", "caf*"]):
            r = run(args, cwd=box.work, name="kexlist")
            head = ("$ kexlist %s  [status %d]\n" % (" ".join(args), r.status)).encode()
            out, err, worst = out + head + r.out, err + head + r.err, max(worst, r.status)
        expect("utf8_names_report", Result(out, err, worst))


def test_written_names_are_the_listed_names():
    with Sandbox() as box:
        box.write("t.zip", build(MEMBERS))
        result = run(["-qq", "t.zip", "-d", "root"], cwd=box.work)
        box.check_outside()
        check(result.status == 0 and result.out == b"" and result.err == b"", repr(result))
        got = files_below(box.root)
        want = {
            CJK.encode(): data(CJK.encode()),
            EMOJI.encode(): data(EMOJI.encode()),
            FROM_FIELD.encode(): data(FROM_FIELD.encode()),
            b"bad_crc.txt": data(b"bad_crc.txt"),
            b"version2.txt": data(b"version2.txt"),
            b"nel_x.txt": data(b"nel"),
        }
        if not WINDOWS:
            # classic names: their bytes as they are
            want[b"cut\xe6\x9b.txt"] = data(b"cut")
            want["cls\u0085x.txt".encode()] = data(b"cls")
        else:
            got = {n: d for n, d in got.items() if not n.startswith((b"cut", b"cls"))}
        check(got == want, "files %r\nwant %r" % (sorted(got), sorted(want)))
        # The listing names the same paths (the U+0085 name aside, whose
        # control character is shown escaped and written as '_').
        listing = run(["-l", "t.zip"], cwd=box.work)
        for name in [CJK, EMOJI, FROM_FIELD, "bad_crc.txt", "version2.txt"]:
            check(b"   " + name.encode() + b"\n" in listing.out,
                  "%s not listed: %r" % (name, listing))


def test_utf8_names_out_of_the_root_are_refused():
    with Sandbox() as box:
        box.write("t.zip", build(HOSTILE))
        result = run(["t.zip", "-d", "root"], cwd=box.work)
        box.check_outside()
        got = files_below(box.root)
        check(got == {"ok_終わり.txt".encode(): b"ok\n", "絶対/x.txt".encode(): b"out\n"},
              "files %r\n%r" % (got, result))
        expect("utf8_names_out_of_the_root", result, replace={box.work: "WORK"})


def test_python_zipfile_names():
    # Python's zipfile sets bit 11 for a name that is not ASCII.
    names = ["Ελληνικά.txt", "дир/файл.txt", "漢字_\U0001F41F.bin"]
    with Sandbox() as box:
        path = os.path.join(box.work, "py.zip")
        with zipfile.ZipFile(path, "w") as z:
            for n in names:
                z.writestr(n, n.encode() * 3)
        box.before = box.snapshot()
        result = run(["-qq", "py.zip", "-d", "root"], cwd=box.work)
        check(result.status == 0 and result.err == b"", repr(result))
        got = files_below(box.root)
        want = {n.encode(): n.encode() * 3 for n in names}
        check(got == want, "files %r\nwant %r" % (sorted(got), sorted(want)))
        listing = run(["-Z1", "py.zip"], cwd=box.work)
        check(listing.out == b"".join(n.encode() + b"\n" for n in names), repr(listing))



def without_central_name(archive, name):
    """The archive with name dropped from the central header that holds it
    (the local header keeps it)."""
    at = archive.index(b"PK\x01\x02")
    while archive[at + 46:at + 46 + len(name)] != name:
        at = archive.index(b"PK\x01\x02", at + 4)
    cut = bytearray(archive[:at + 46] + archive[at + 46 + len(name):])
    struct.pack_into("<H", cut, at + 28, 0)
    end = cut.rindex(b"PK\x05\x06")
    struct.pack_into("<I", cut, end + 12, struct.unpack_from("<I", cut, end + 12)[0] - len(name))
    return bytes(cut)


def test_an_empty_utf8_name_after_a_cut_name():
    # The name of a member whose central name is empty (bit 11 set) is the
    # same after a member whose name was cut as in an archive of its own:
    # nothing of the cut name is carried over.
    long_name = b"L" * 300
    empty = Member(b"s0.dat", b"zero\n", flags=UTF8)
    with Sandbox() as box:
        box.write("alone.zip", without_central_name(build([empty]), b"s0.dat"))
        box.write("after.zip", without_central_name(
            build([Member(long_name, b"long\n"), empty]), b"s0.dat"))
        alone = run(["-t", "alone.zip"], cwd=box.work)
        after = run(["-t", "after.zip"], cwd=box.work)
        line = [ln for ln in alone.out.splitlines() if b"testing:" in ln]
        check(len(line) == 1, alone.out)
        check(after.out.splitlines()[-2] == line[0], (after.out, line))


if __name__ == "__main__":
    run_module(globals())
