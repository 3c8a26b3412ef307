"""Extraction of stored members: roots and directories, name options,
line-end conversion, the existing-file rules and preserved files, times and
attributes, test summaries, standard output, groups of members, damaged
local headers and refused members."""
import calendar
import os
import stat
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (WINDOWS, TempDir, UnseekableOutput, check, expect, run,  # noqa: E402
                     run_module, write_zip)
from extract_archives import Member, write  # noqa: E402

MEMBER_TIME = (2002, 3, 15, 12, 30, 44)
MEMBER_SECONDS = calendar.timegm(MEMBER_TIME)
os.environ["TZ"] = "UTC0"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(root):
    """Every path below root, relative, directories with a trailing '/'."""
    found = []
    for base, dirs, files in os.walk(root):
        rel = os.path.relpath(base, root)
        for d in dirs:
            found.append(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in files:
            found.append(os.path.normpath(os.path.join(rel, f)))
    return sorted(found)


def test_roots_and_directory_entries():
    with TempDir() as d:
        archive = write(os.path.join(d, "a.zip"), [
            Member("docs/"), Member("docs/readme.txt", b"read me\n"), Member("top.txt", b"top\n"),
            Member("deep/er/file", b"x")])
        # A root that must be created (its parent exists), then one that exists.
        r = run(["a.zip", "-d", "new/"], cwd=d)
        expect("extract_new_root", r)
        check(tree(os.path.join(d, "new")) == ["deep/", "deep/er/", "deep/er/file", "docs/",
                                               "docs/readme.txt", "top.txt"], tree(d))
        check(read(os.path.join(d, "new", "docs", "readme.txt")) == b"read me\n")
        r = run(["-o", archive, "-d", os.path.join(d, "new")])
        expect("extract_existing_root", r, replace={d: "TMP"})
        # A root whose parent is missing cannot be made.
        r = run([archive, "-d", os.path.join(d, "no", "such")])
        expect("extract_root_parent_missing", r, replace={d: "TMP"})
        check(not os.path.exists(os.path.join(d, "no")))


def test_junk_paths_spaces_and_versions():
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [
            Member("a/b/c.txt", b"c"), Member("my file.txt", b"m"), Member("file.txt;3", b"v"),
            Member("a;b", b"s")])
        run(["-qq", "a.zip", "-d", "plain"], cwd=d)
        check(tree(os.path.join(d, "plain")) == ["a/", "a/b/", "a/b/c.txt", "a;b", "file.txt",
                                                 "my file.txt"], tree(d))
        run(["-qqjs", "a.zip", "-d", "junk"], cwd=d)
        check(tree(os.path.join(d, "junk")) == ["a;b", "c.txt", "file.txt", "my_file.txt"],
              tree(d))
        run(["-qqV", "a.zip", "-d", "versions"], cwd=d)
        check("file.txt;3" in tree(os.path.join(d, "versions")), tree(d))


def test_text_conversion_across_blocks():
    # The CR ends the first 32768-byte output block, its LF starts the next.
    text = b"x" * 32767 + b"\r\nline\rlone\n\x1a"
    converted = b"x" * 32767 + b"\r\nline\r\nlone\r\n\x1a"
    binary = b"bin\nary\r"
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [
            Member("text.txt", text, internal=1), Member("data.bin", binary),
            Member("empty.txt", b"", internal=1)])
        r = run(["-a", "a.zip", "-d", "one"], cwd=d)
        expect("extract_text_labels", r)
        check(read(os.path.join(d, "one", "text.txt")) == converted)
        check(read(os.path.join(d, "one", "data.bin")) == binary)
        check(read(os.path.join(d, "one", "empty.txt")) == b"")
        run(["-qqaa", "a.zip", "-d", "all"], cwd=d)
        check(read(os.path.join(d, "all", "text.txt")) == converted)
        check(read(os.path.join(d, "all", "data.bin")) == b"bin\r\nary\r\n")


def test_existing_file_rules():
    # Per option: the outcome for no file, an older, a same-age and a newer
    # existing file (True: the member replaced or created the file).
    table = {
        "": (True, True, True, True),
        "-n": (True, False, False, False),
        "-o": (True, True, True, True),
        "-u": (True, True, False, False),
        "-f": (False, True, False, False),
    }
    ages = (None, MEMBER_SECONDS - 2, MEMBER_SECONDS - 1, MEMBER_SECONDS + 100)
    with TempDir() as d:
        archive = write(os.path.join(d, "a.zip"), [
            Member("f%d" % i, b"new", date_time=MEMBER_TIME) for i in range(4)])
        for option, outcomes in table.items():
            root = os.path.join(d, "root" + option)
            os.mkdir(root)
            for i, age in enumerate(ages):
                if age is not None:
                    path = os.path.join(root, "f%d" % i)
                    with open(path, "wb") as f:
                        f.write(b"old")
                    os.utime(path, (age, age))
            r = run(["-qq" + option.lstrip("-"), archive, "-d", root])
            check(r.status == 0, (option, r))
            for i, replaced in enumerate(outcomes):
                path = os.path.join(root, "f%d" % i)
                got = read(path) if os.path.exists(path) else None
                want = b"new" if replaced else (None if ages[i] is None else b"old")
                check(got == want, "%s f%d: %r" % (option, i, got))


def test_preserved_files_survive_an_install():
    # STANDARD.VOK comes from a FAT host and is stored as standard.vok; the
    # test against the preserved names ignores letter case and is a suffix
    # test (MYSTANDARD.VOK counts).
    members = [Member("STANDARD.VOK", b"new", host=0), Member("sub/MYSTANDARD.VOK", b"new"),
               Member("PhoneBk", b"new"), Member("README.TXT", b"new"),
               Member("standard.vtr.bak", b"new")]
    on_disk = ["standard.vok", "sub/MYSTANDARD.VOK", "PhoneBk", "README.TXT", "standard.vtr.bak"]
    kept = {"standard.vok", "sub/MYSTANDARD.VOK", "PhoneBk"}
    with TempDir() as d:
        archive = write(os.path.join(d, "a.zip"), members)
        for option in ("", "-o", "-n"):
            root = os.path.join(d, "inst" + option)
            os.makedirs(os.path.join(root, "sub"))
            for n in on_disk:
                with open(os.path.join(root, n), "wb") as f:
                    f.write(b"user")
            for m in members:
                # As the setup program calls the engine: one member at a time.
                r = run(["-qq" + option.lstrip("-"), archive, m.name.decode(), "-d", root])
                check(r.status == 0 and r.out == b"" and r.err == b"", r)
            check(tree(root) == sorted(on_disk + ["sub/"]), tree(root))
            for n in on_disk:
                want = {"": b"user" if n in kept else b"new", "-o": b"new", "-n": b"user"}[option]
                got = read(os.path.join(root, n))
                check(got == want, "%s %s: %r" % (option, n, got))


def test_times_and_read_only_attribute():
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [
            Member("ro.txt", b"r", external=0x01, date_time=MEMBER_TIME),
            Member("rw.txt", b"w", external=0xA0, date_time=MEMBER_TIME)])
        os.environ["TZ"] = "<+01>-1"  # UTC+1: the DOS time is one hour ahead
        try:
            r = run(["-qq", "a.zip", "-d", "out"], cwd=d)
        finally:
            os.environ["TZ"] = "UTC0"
        check(r.status == 0, r)
        for name, writable in (("ro.txt", False), ("rw.txt", True)):
            st = os.stat(os.path.join(d, "out", name))
            check(st.st_mtime == MEMBER_SECONDS - 3600, (name, st.st_mtime))
            check(bool(st.st_mode & (stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH)) == writable, name)


def test_test_summaries():
    with TempDir() as d:
        write(os.path.join(d, "good.zip"), [Member("a", b"1"), Member("b", b"22")])
        write(os.path.join(d, "bad.zip"), [Member("a", b"1", crc=5), Member("b", b"22")])
        write(os.path.join(d, "skip.zip"), [Member("a", b"1"), Member("e", b"x", flags=1),
                                            Member("f", b"y", flags=1)])
        # Four stray bytes between the central directory and the end record,
        # counted in the directory's size: the end check warns.
        data = bytearray(__import__("extract_archives").build([Member("a", b"1")]))
        end = data.rindex(b"PK\x05\x06")
        size = int.from_bytes(data[end + 12:end + 16], "little") + 4
        data[end + 12:end + 16] = size.to_bytes(4, "little")
        with open(os.path.join(d, "warn.zip"), "wb") as f:
            f.write(data[:end] + b"junk" + data[end:])
        cases = [
            ("test_warning", ["-t", "warn.zip"]),
            ("test_all_ok", ["-t", "good.zip"]),
            ("test_one_file", ["-t", "good.zip", "a"]),
            ("test_two_files", ["-t", "good.zip", "?"]),
            ("test_zero_files", ["-t", "good.zip", "nothing"]),
            ("test_bad_crc", ["-t", "bad.zip"]),
            ("test_bad_crc_quiet", ["-tq", "bad.zip"]),
            ("test_skipped", ["-t", "skip.zip"]),
            ("test_quieter", ["-tqq", "bad.zip"]),
        ]
        for name, args in cases:
            expect(name, run(args, cwd=d))


def test_standard_output():
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [Member("one.txt", b"one\n"), Member("two.txt", b"two\n")])
        if WINDOWS:
            # Member data goes out in binary mode, and the Windows runtime
            # keeps standard output so from the first member on: only the
            # lines before it end in CR LF.
            expect("extract_c", run(["-c", "a.zip"], cwd=d, raw_out=True), replace={b"\r\n": b"\n"})
            expect("extract_p", run(["-p", "a.zip", "two.txt"], cwd=d, raw_out=True))
        else:
            expect("extract_c", run(["-c", "a.zip"], cwd=d))
            expect("extract_p", run(["-p", "a.zip", "two.txt"], cwd=d))
        check(os.listdir(d) == ["a.zip"])


def test_three_groups_with_bad_local_signatures():
    # 150 members: groups of 64, 64 and 22; members 70 and 149 have a wrong
    # local signature and are still read as their local headers say.
    members = [Member("m%03d" % i, b"data %d\n" % i) for i in range(150)]
    for i in (70, 149):
        members[i].local_signature = b"PK\x03\x05"
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), members)
        r = run(["-qq", "a.zip", "-d", "out"], cwd=d)
        expect("extract_groups", r)
        check(len(os.listdir(os.path.join(d, "out"))) == 150)
        check(read(os.path.join(d, "out", "m149")) == b"data 149\n")


def test_first_member_recompensation():
    with TempDir() as d:
        # The local offsets count the 100 bytes in front, the central offset
        # does not: the first member is found only without the correction.
        write(os.path.join(d, "shift.zip"), [Member("a", b"aa"), Member("b", b"bb")],
              prefix=b"\0" * 100, offset_shift=100, central_shift=0)
        r = run(["shift.zip", "-d", "out"], cwd=d)
        expect("extract_recompensate", r)
        check(read(os.path.join(d, "out", "b")) == b"bb")
        # A first local signature that is wrong with and without correction.
        members = [Member("a", b"aa", local_signature=b"XK\x03\x04"), Member("b", b"bb")]
        write(os.path.join(d, "badfirst.zip"), members)
        r = run(["-t", "badfirst.zip"], cwd=d)
        expect("extract_bad_first_signature", r)


def test_exclude_list_alone_selects_every_other_member():
    # "-x" with no member patterns before it (first, or right after "-d
    # dir"): every member not excluded is processed.
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [Member("one.txt", b"1"), Member("two.txt", b"2"),
                                         Member("three.txt", b"3")])
        r = run(["a.zip", "-x", "two.txt", "none", "-d", "first"], cwd=d)
        expect("extract_exclude_only", r)
        check(tree(os.path.join(d, "first")) == ["one.txt", "three.txt"], tree(d))
        r = run(["-qq", "a.zip", "-d", "after", "-x", "t*"], cwd=d)
        check(r.status == 0 and tree(os.path.join(d, "after")) == ["one.txt"], (r, tree(d)))
        r = run(["-t", "a.zip", "-x", "one.txt"], cwd=d)
        expect("test_exclude_only", r)


def test_refused_members():
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [
            Member("method12", b"x", method=12), Member("secret", b"x", flags=1),
            Member("newer", b"x", version_needed=45), Member("vms43", b"x", host_needed=2,
                                                            version_needed=43),
            Member("ok", b"fine")])
        r = run(["a.zip", "-d", "out"], cwd=d)
        expect("extract_refused", r)
        check(tree(os.path.join(d, "out")) == ["ok"])


def test_vms_question():
    with TempDir() as d:
        write(os.path.join(d, "a.zip"), [Member("vms", b"v", host_needed=2, version_needed=42)])
        # One root per answer, distinct in any letter case (Windows folds it).
        for index, (answer, created) in enumerate(((b"y\n", True), (b"Y\n", True), (b"n\n", False), (b"", False))):
            root = os.path.join(d, "r%d" % index)
            r = run(["-q", os.path.join(d, "a.zip"), "-d", root], stdin=answer)
            check(os.path.exists(os.path.join(root, "vms")) == created, (answer, r))
            check(r.err.startswith(b"\nvms:  stored in VMS format.  Extract anyway? (y/n) "), r)
        r = run(["-qqo", os.path.join(d, "a.zip"), "-d", os.path.join(d, "o")])
        check(r.err == b"" and os.path.exists(os.path.join(d, "o", "vms")), r)


def test_damaged_members_let_the_run_go_on():
    with TempDir() as d:
        members = [Member("far", b"x"), Member("liar", b"abc"), Member("good", b"good")]
        data = bytearray(__import__("extract_archives").build(members))
        # "far" points past the end of the file; "liar" claims 5 bytes.
        central = data.index(b"PK\x01\x02")
        data[central + 42:central + 46] = (10 ** 6).to_bytes(4, "little")
        liar = data.index(b"PK\x03\x04liar"[:4], 1)
        data[liar + 18:liar + 26] = (5).to_bytes(4, "little") * 2
        with open(os.path.join(d, "a.zip"), "wb") as f:
            f.write(data)
        r = run(["a.zip", "-d", "out"], cwd=d)
        expect("extract_damaged", r)
        check(read(os.path.join(d, "out", "good")) == b"good")


def test_local_signature_cut_by_the_end_of_the_file():
    # Two bytes are left at the recorded offsets of the first and the last
    # member: a signature that is read in part is a wrong one, not a
    # missing one, and the local header after it cannot be read.
    with TempDir() as d:
        data = bytearray(__import__("extract_archives").build(
            [Member("first", b"1"), Member("good", b"good"), Member("last", b"3")]))
        at = -1
        for _ in range(3):
            at = data.index(b"PK\x01\x02", at + 1)
            if data[at + 46:at + 50] != b"good":
                data[at + 42:at + 46] = (len(data) - 2).to_bytes(4, "little")
        with open(os.path.join(d, "a.zip"), "wb") as f:
            f.write(data)
        r = run(["a.zip", "-d", "out"], cwd=d)
        expect("extract_cut_signature", r)
        check(tree(os.path.join(d, "out")) == ["good"], tree(d))


def test_data_descriptors_from_a_stream():
    s = UnseekableOutput()
    with zipfile.ZipFile(s, "w") as z:
        z.writestr("streamed.txt", b"written without seeking\n" * 100)
    with TempDir() as d:
        with open(os.path.join(d, "s.zip"), "wb") as f:
            f.write(bytes(s.data))
        r = run(["-qq", "s.zip", "-d", "out"], cwd=d)
        check(r.status == 0, r)
        check(read(os.path.join(d, "out", "streamed.txt")) == b"written without seeking\n" * 100)
        write_zip(os.path.join(d, "z.zip"), [("x/y.txt", b"plain")])
        check(run(["-tqq", "z.zip"], cwd=d).status == 0)


if __name__ == "__main__":
    run_module(globals())
