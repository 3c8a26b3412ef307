"""Member names that Windows would change, take as devices or merge, and
members that would replace the archive being read: a table of archives,
each extracted into a root that may hold files already (the user's
configuration files, the archive itself), with the files the root must hold
afterwards (name and content), the status and the messages, for the
Windows build and for the native one.

On Windows the engine writes every component as it is to stand there: a
device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also with an extension)
gets a '_' in front, and the dots and blanks that end a component become
'_', so that Windows neither opens a device nor drops them (PHONEBK. would
replace PHONEBK).  A POSIX system takes all these names as they are.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WINDOWS, check, run, run_module  # noqa: E402
from test_hostile import Sandbox  # noqa: E402
from extract_archives import Member, build  # noqa: E402

USER = b"the user's own configuration\n"
FATAL = b"\n1 archive had fatal errors.\n"
WARNINGS = b"\n1 archive had warnings but no fatal errors.\n"


class Outcome:
    """files: every file below the root afterwards, with its content (None:
    any content); err: the whole standard error."""

    def __init__(self, status, files, err=b""):
        self.status, self.files, self.err = status, files, err


class Row:
    def __init__(self, tag, members, windows, posix, existing=None, options=("-qq",),
                 archive_in_root=False):
        self.tag, self.members = tag, members
        self.windows, self.posix = windows, posix
        self.existing = existing or {}
        self.options = list(options)
        self.archive_in_root = archive_in_root


def data(name):
    return b"data of " + name + b"\n"


def members(*names):
    return [(n, data(n)) for n in names]


CONFIG = {"PHONEBK": USER, "STANDARD.VOK": USER}
DEVICES = [b"NUL", b"nul.zip", b"AUX", b"PRN", b"COM1", b"LPT1", b"lpt2.tar.gz", b"dir/CON.txt",
           b"CONOUT$", b"conin$", b"COM\xb9", b"LPT\xc2\xb2", b"NUL .txt", b"Com0", b"com9.x"]
LONG_NAME = b"a long file name.text"
# Two paths of exactly 260 characters below the root (root/ included) that
# differ only at the end: an 8.3 form would make one file of them.
DEEP = b"/".join([b"d" * 60] * 4)
LONG_PATHS = [DEEP + b"/" + b"x" * (260 - len(b"root/") - len(DEEP) - 1 - 4) + tail
              for tail in (b"1.tx", b"2.tx")]

ROWS = [
    # 1: the preserved-file rule looks at the name the file system uses.
    Row("trailing_dot_or_blank_keeps_the_configuration",
        members(b"PHONEBK.", b"PHONEBK ..", b"STANDARD.VOK ", b"dir./x", b"end "),
        existing=CONFIG,
        windows=Outcome(0, dict(CONFIG, **{
            "PHONEBK_": data(b"PHONEBK."), "PHONEBK___": data(b"PHONEBK .."),
            "STANDARD.VOK_": data(b"STANDARD.VOK "), "dir_/x": data(b"dir./x"),
            "end_": data(b"end ")})),
        posix=Outcome(0, dict(CONFIG, **{
            "PHONEBK.": data(b"PHONEBK."), "PHONEBK ..": data(b"PHONEBK .."),
            "STANDARD.VOK ": data(b"STANDARD.VOK "), "dir./x": data(b"dir./x"),
            "end ": data(b"end ")}))),
    # 2: device names are never opened: each becomes a file of its own.
    Row("device_names_become_files", members(*DEVICES),
        windows=Outcome(0, {(b"_" + n).replace(b"_dir/", b"dir/_"): data(n) for n in DEVICES}),
        posix=Outcome(0, {n: data(n) for n in DEVICES})),
    # 3: a long name stays long; two long paths never become one file.
    Row("long_names_stay_long", members(LONG_NAME),
        windows=Outcome(0, {LONG_NAME.decode(): data(LONG_NAME)}),
        posix=Outcome(0, {LONG_NAME.decode(): data(LONG_NAME)})),
    # 4: a member named like the archive is refused, under any of the
    # archive's names; the members after it are extracted.
    Row("member_named_like_the_archive", members(b"t.zip", b"after.txt"),
        archive_in_root=True,
        windows=Outcome(2, {"t.zip": None, "after.txt": data(b"after.txt")},
                        b"error:  root/t.zip is the archive being read; not replaced\n" + FATAL),
        posix=Outcome(2, {"t.zip": None, "after.txt": data(b"after.txt")},
                      b"error:  root/t.zip is the archive being read; not replaced\n" + FATAL)),
    Row("member_named_like_the_archive_in_other_letters", members(b"T.ZIP", b"t.zip."),
        archive_in_root=True,
        windows=Outcome(2, {"t.zip": None, "t.zip_": data(b"t.zip.")},
                        b"error:  root/T.ZIP is the archive being read; not replaced\n" + FATAL),
        posix=Outcome(0, {"t.zip": None, "T.ZIP": data(b"T.ZIP"), "t.zip.": data(b"t.zip.")})),
    # 5: the preserved-name test is a suffix test: XPHONEBK is kept too.
    Row("suffix_of_a_preserved_name_is_kept", members(b"XPHONEBK", b"other"),
        existing={"XPHONEBK": USER, "other": USER},
        windows=Outcome(0, {"XPHONEBK": USER, "other": data(b"other")}),
        posix=Outcome(0, {"XPHONEBK": USER, "other": data(b"other")})),
    # 6: a member that replaces a file written earlier in the same run is
    # still written, with a warning naming both.
    Row("same_name_twice", [(b"dup.txt", b"first\n"), (b"dup.txt", b"second\n")],
        windows=Outcome(1, {"dup.txt": b"second\n"},
                        b"warning:  root/dup.txt replaces root/dup.txt, "
                        b"written earlier from this archive\n" + WARNINGS),
        posix=Outcome(1, {"dup.txt": b"second\n"},
                      b"warning:  root/dup.txt replaces root/dup.txt, "
                      b"written earlier from this archive\n" + WARNINGS)),
    Row("names_differing_in_letter_case", members(b"README", b"readme"),
        windows=Outcome(1, {"README": data(b"readme")},
                        b"warning:  root/readme replaces root/README, "
                        b"written earlier from this archive\n" + WARNINGS),
        posix=Outcome(0, {"README": data(b"README"), "readme": data(b"readme")})),
    # Wine's short name of longfilename.txt (NTFS would make LONGFI~1.TXT).
    Row("short_name_of_a_file_written_before",
        [(b"longfilename.txt", b"first\n"), (b"LONG~LMQ.TXT", b"second\n")],
        windows=Outcome(1, {"longfilename.txt": b"second\n"},
                        b"warning:  root/LONG~LMQ.TXT replaces root/longfilename.txt, "
                        b"written earlier from this archive\n" + WARNINGS),
        posix=Outcome(0, {"longfilename.txt": b"first\n", "LONG~LMQ.TXT": b"second\n"})),
    Row("name_and_name_with_a_trailing_dot", members(b"a.txt", b"a.txt."),
        windows=Outcome(0, {"a.txt": data(b"a.txt"), "a.txt_": data(b"a.txt.")}),
        posix=Outcome(0, {"a.txt": data(b"a.txt"), "a.txt.": data(b"a.txt.")})),
    # An existing file that the run did not write is replaced silently, as
    # ever: only files of this run count.
    Row("existing_file_replaced_silently", members(b"notes.txt"),
        existing={"notes.txt": USER},
        windows=Outcome(0, {"notes.txt": data(b"notes.txt")}),
        posix=Outcome(0, {"notes.txt": data(b"notes.txt")})),
]


def as_bytes(name):
    return name.encode("latin-1") if isinstance(name, str) else name


def root_contents(box):
    """The files below the root by name, as the program named them: Wine
    keeps an ANSI name (code page 1252) in UTF-8 on the Linux side."""
    found = {}
    root = os.fsencode(box.root)
    for top, dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, root).replace(os.fsencode(os.sep), b"/")
            if WINDOWS:
                relative = relative.decode("utf-8").encode("cp1252")
            with open(path, "rb") as f:
                found[relative] = f.read()
    return found


def run_row(row):
    with Sandbox() as box:
        for name, content in row.existing.items():
            with open(os.path.join(box.root, as_bytes(name).decode()), "wb") as f:
                f.write(content)
        archive = build([Member(n, d) for n, d in row.members])
        where = os.path.join(box.root if row.archive_in_root else box.work, "t.zip")
        with open(where, "wb") as f:
            f.write(archive)
        box.before = box.snapshot()
        zip_name = "root/t.zip" if row.archive_in_root else "t.zip"
        result = run(row.options + [zip_name, "-d", "root"], cwd=box.work, timeout=60)
        box.check_outside()
        want = row.windows if WINDOWS else row.posix
        want_files = {as_bytes(n): c for n, c in want.files.items()}
        got = root_contents(box)
        check(sorted(got) == sorted(want_files), "%s: files %r, want %r\n%r" % (
            row.tag, sorted(got), sorted(want_files), result))
        for name, content in want_files.items():
            check(content is None or got[name] == content, "%s: %s holds %r\n%r" % (
                row.tag, name, got[name], result))
        if row.archive_in_root:
            check(got[b"t.zip"] == archive, "%s: the archive was changed" % row.tag)
        check(result.status == want.status and result.err == want.err and result.out == b"",
              "%s: %r" % (row.tag, result))


def test_table_of_names():
    # Every row runs, so that a failure shows all the rows it touches.
    failures = []
    for row in ROWS:
        try:
            run_row(row)
        except AssertionError as failure:
            failures.append(str(failure))
    check(not failures, "\n\n".join(failures))


def test_a_link_to_the_archive_is_the_archive():
    # A POSIX hard link is the same file under another name.
    if WINDOWS:
        return
    with Sandbox() as box:
        archive = build([Member(b"link.zip", b"x"), Member(b"after.txt", b"y")])
        with open(os.path.join(box.root, "t.zip"), "wb") as f:
            f.write(archive)
        os.link(os.path.join(box.root, "t.zip"), os.path.join(box.root, "link.zip"))
        box.before = box.snapshot()
        result = run(["-qq", "root/t.zip", "-d", "root"], cwd=box.work)
        check(result.status == 2 and result.err ==
              b"error:  root/link.zip is the archive being read; not replaced\n" + FATAL, result)
        check(root_contents(box) == {b"t.zip": archive, b"link.zip": archive, b"after.txt": b"y"},
              root_contents(box))


def test_two_paths_of_260_characters_never_become_one_file():
    # Windows' ANSI functions take at most 259 characters, so a real
    # Windows refuses both (each with an error naming it); Wine takes
    # them.  What never happens is one file for the two members.
    with Sandbox() as box:
        archive = build([Member(n, data(n)) for n in LONG_PATHS])
        with open(os.path.join(box.work, "t.zip"), "wb") as f:
            f.write(archive)
        box.before = box.snapshot()
        result = run(["-qq", "t.zip", "-d", "root"], cwd=box.work, timeout=60)
        box.check_outside()
        got = root_contents(box)
        for name in LONG_PATHS:
            written = name in got and got[name] == data(name)
            named = (b"root/" + name) in result.err
            check(written or (named and result.status >= 2), "%s: %r %r" % (name, sorted(got), result))
        check(len(got) != 1 or result.status != 0, result)


if __name__ == "__main__":
    run_module(globals())
