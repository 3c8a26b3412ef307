"""Hostile member names: whatever a name says, nothing is ever written
outside the extraction root (or the current directory without one).  Each
run is checked against the whole parent tree."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WINDOWS, TempDir, check, expect, run, run_module, skip  # noqa: E402
from extract_archives import Member, write  # noqa: E402

# name, what it becomes below the root (None: refused, nothing created)
HOSTILE = [
    ("../../x", None),
    ("a/../../x", None),
    ("..\\x", None),
    ("a/..", None),
    ("/etc/x", "etc/x"),
    ("//x", "x"),
    ("C:x", "C_x"),
    ("C:/x", "C_/x"),
    ("\x01\x02\x1b", None),
    ("\x16/etc/y", "etc/y"),
    ("a/\x16../x", "a/"),  # the quoted dots are still two dots: refused
    # A quoted ':' and '/' spell a drive and its root ({top}: the absolute
    # path of the test's directory, which Wine reaches through drive Z:).
    ("Z\x16:\x16{top}/x", None),
]


def everything(top):
    found = set()
    for base, dirs, files in os.walk(top):
        for n in dirs + files:
            found.add(os.path.relpath(os.path.join(base, n), top))
    return found


def test_hostile_names_stay_below_the_root():
    with TempDir() as top:
        work = os.path.join(top, "work")
        os.mkdir(work)
        for i, (name, result) in enumerate(HOSTILE):
            name = name.replace("{top}", top)
            archive = write(os.path.join(top, "h%d.zip" % i), [Member(name, b"evil")])
            root = os.path.join(work, "r%d" % i, "root")
            os.makedirs(os.path.dirname(root))
            for where in ("root", "cwd"):
                before = everything(top)
                if where == "root":
                    r = run(["-qq", archive, "-d", root], cwd=work)
                    base = root
                else:
                    os.makedirs(root, exist_ok=True)
                    r = run(["-qq", archive], cwd=root)
                    base = root
                new = everything(top) - before
                outside = [p for p in new if not os.path.join(top, p).startswith(base)]
                check(not outside, "%r (%s) wrote outside: %r" % (name, where, outside))
                if result is None or result.endswith("/"):
                    files = [p for p in new if os.path.isfile(os.path.join(top, p))]
                    check(not files and r.status == 2, (name, where, files, r))
                else:
                    check(os.path.isfile(os.path.join(base, result)), (name, where, r))
                    check(r.status == 0, (name, r))
                os.system("rm -rf '%s'" % root)


def test_refusal_messages():
    with TempDir() as d:
        members = [Member(n, b"evil") for n, result in HOSTILE
                   if result is None and "{top}" not in n]
        members.append(Member("fine", b"ok"))
        write(os.path.join(d, "h.zip"), members)
        r = run(["h.zip", "-d", "out"], cwd=d)
        expect("extract_hostile", r)
        check(sorted(os.listdir(os.path.join(d, "out"))) == ["fine"])


def test_control_bytes_of_names_never_reach_the_terminal():
    # Messages show a name's control bytes as '^' and the byte plus 0x40,
    # as the listing does, so a name cannot send escape sequences.
    with TempDir() as d:
        write(os.path.join(d, "c.zip"), [Member("a\x1b[2Jb", b"x"), Member("t\tab", b"y")])
        r = run(["-t", "c.zip"], cwd=d)
        check(b"\x1b" not in r.out + r.err and b"\t" not in r.out + r.err, r)
        check(b"testing: a^[[2Jb" in r.out and b"testing: t^Iab" in r.out, r)


def test_label_member_creates_no_directory():
    # A volume label has no directories: a '/' in a label member's name
    # must not create anything relative to the current directory.
    with TempDir() as top:
        archive = write(os.path.join(top, "label.zip"),
                        [Member("dir/sub/LABEL", b"", host=0, external=0x08)])
        work = os.path.join(top, "work")
        os.mkdir(work)
        run(["-qq$$", archive, "-d", "root"], cwd=work)
        check(everything(work) <= {"root"}, everything(work))


def test_label_member_under_a_long_current_directory():
    # The drive of a volume label member comes from the current directory;
    # when its full path does not fit, the member is skipped like any label
    # that is not applied, never written under its unmapped name.
    if WINDOWS:
        skip("a current directory this long is beyond the Windows path limit")
    with TempDir() as top:
        archive = write(os.path.join(top, "label.zip"),
                        [Member("../evil", b"evil", host=0, external=0x08),
                         Member("fine", b"ok")])
        deep = os.path.join(top, *["d" * 50] * 6)
        os.makedirs(deep)
        before = everything(top)
        r = run([archive, "-d", "root"], cwd=deep)
        expect("extract_label_long_cwd", r, replace={top: "TMP"})
        new = everything(top) - before
        check(sorted(os.path.relpath(os.path.join(top, p), deep) for p in new)
              == ["root", "root/fine"], new)


if __name__ == "__main__":
    run_module(globals())
