"""Listings: -l and -v on the conformance archives written by PKZIP and on
an archive of the same kind written here, and small archives for the member
cases (case folding, labels, encryption, long names, comments, patterns,
quiet levels)."""
import os
import zipfile

from harness import (PKZIP, PKZIP_ARCHIVES, TempDir, central_only_zip, check, conformance_archives,
                     dos_style_archive, expect, patch_end, run, run_module, write_file, zip_bytes)


def test_pkzip_archives_verbose_and_short():
    conformance_archives(PKZIP, PKZIP_ARCHIVES)
    for name in PKZIP_ARCHIVES:
        base = os.path.splitext(name)[0]
        expect("listing_%s_v" % base, run(["-v", name], cwd=PKZIP))
        expect("listing_%s_l" % base, run(["-l", name], cwd=PKZIP))


def test_dos_style_archive_verbose_and_short():
    # Case conversion of FAT names, every Deflate level's method text,
    # ratios from negative to 100%, columns filled by a 2.4 MB member.
    with TempDir() as d:
        write_file(os.path.join(d, "DOS.ZIP"), dos_style_archive())
        expect("listing_dos_style_v", run(["-v", "DOS.ZIP"], cwd=d))
        expect("listing_dos_style_l", run(["-l", "DOS.ZIP"], cwd=d))


def test_fat_names_fold_to_lower_case_unless_U():
    info = zipfile.ZipInfo("README.TXT", (2002, 3, 1, 14, 0, 0))
    info.create_system = 0
    unix = zipfile.ZipInfo("Unix.Name", (2002, 3, 1, 14, 0, 0))
    unix.create_system = 3
    with TempDir() as d:
        write_file(os.path.join(d, "fat.zip"), zip_bytes([(info, b"text"), (unix, b"")]))
        expect("listing_fat_folded", run(["-l", "fat.zip"], cwd=d))
        expect("listing_fat_keep_case", run(["-lU", "fat.zip"], cwd=d))
        # Case-blind names match patterns without regard to case.
        expect("listing_fat_pattern", run(["-l", "fat.zip", "*.TXT", "unix*"], cwd=d))


def test_member_kinds_in_the_verbose_listing():
    """A volume label, an encrypted member, methods and ratios, control bytes."""
    entries = [
        dict(name=b"DISKLABE.L01", host=0, ext=0x08),
        dict(name=b"SECRET.TXT", host=0, flags=1, method=8, usize=1000, csize=1012),
        dict(name=b"max.bin", method=8, flags=2, usize=1000, csize=455),
        dict(name=b"fast.bin", method=8, flags=4, usize=100, csize=150),
        dict(name=b"super.bin", method=8, flags=6, usize=1000, csize=1004),
        dict(name=b"big.bin", method=6, usize=3000000, csize=1500000),
        dict(name=b"odd.bin", method=12, usize=10, csize=10),
        dict(name=b"tab\there\x1b.txt", method=1, usize=0, csize=0),
        dict(name=b"noted.txt", comment=b"a note\r\nsecond line"),
    ]
    with TempDir() as d:
        write_file(os.path.join(d, "kinds.zip"), central_only_zip(entries))
        expect("listing_member_kinds", run(["-v", "kinds.zip"], cwd=d))
        # Member comments are shown at quiet level 0 only.
        expect("listing_member_kinds_quiet", run(["-qv", "kinds.zip"], cwd=d))


def test_name_of_300_characters_is_cut_to_260():
    long_name = ("d" * 99 + "/") * 3
    with TempDir() as d:
        write_file(os.path.join(d, "long.zip"), zip_bytes([(long_name, b"abc"), ("after", b"")]))
        expect("listing_long_name", run(["-l", "long.zip"], cwd=d))


def test_archive_comment_with_cr_lf_and_esc():
    comment = b"line1\r\nline2 \x1b[31mred\r\r\nend\r"
    with TempDir() as d:
        write_file(os.path.join(d, "c.zip"), zip_bytes([("a", b"x")], comment=comment))
        expect("listing_comment", run(["-l", "c.zip"], cwd=d))
        expect("listing_comment_only", run(["-z", "c.zip"], cwd=d))
        expect("listing_comment_never", run(["--z", "-l", "c.zip"], cwd=d))
        # Quiet listings do not show it; -z does even when quiet.
        expect("listing_comment_quiet", run(["-ql", "c.zip"], cwd=d))
        expect("listing_comment_quiet_z", run(["-qz", "c.zip"], cwd=d))


def test_include_and_exclude_patterns():
    members = [(n, b"x" * i) for i, n in enumerate(
        ["a.txt", "b.txt", "docs/c.txt", "docs/d.bin", "e.bin", "[odd].txt"])]
    with TempDir() as d:
        write_file(os.path.join(d, "p.zip"), zip_bytes(members))
        expect("listing_include", run(["-l", "p.zip", "*.txt"], cwd=d))
        expect("listing_include_exclude", run(["-l", "p.zip", "*.txt", "-x", "docs/*", "[[]*"], cwd=d))
        expect("listing_exclude_only", run(["-l", "p.zip", "-x", "*.bin"], cwd=d))
        expect("listing_no_match", run(["-l", "p.zip", "nothing*"], cwd=d))


def test_very_quiet_listing_prints_member_lines_only():
    with TempDir() as d:
        write_file(os.path.join(d, "q.zip"), zip_bytes([("a", b"12"), ("b", b"345")]))
        expect("listing_qq", run(["-qq", "-l", "q.zip"], cwd=d))
        expect("listing_qq_v", run(["-qqv", "q.zip"], cwd=d))


def test_damaged_central_directory():
    good = central_only_zip([dict(name=b"one", usize=1), dict(name=b"two", usize=2)])
    cases = {
        # More entries recorded than there are: the end record stands where
        # the third header should.
        "listing_entries_overstated": patch_end(good, entries=3),
        # Fewer recorded: the walk stops before the end record.
        "listing_entries_understated": patch_end(good, entries=1),
    }
    with TempDir() as d:
        for name, data in sorted(cases.items()):
            write_file(os.path.join(d, "x.zip"), data)
            expect(name, run(["-l", "x.zip"], cwd=d))


def test_65535_members():
    with TempDir() as d:
        path = os.path.join(d, "many.zip")
        with zipfile.ZipFile(path, "w") as z:
            for i in range(65535):
                z.writestr("m%05d" % i, b"")
        result = run(["-l", "many.zip"], cwd=d)
        check(result.status == 0 and result.err == b"", repr(result)[:2000])
        lines = result.out.split(b"\n")
        check(len(lines) == 65535 + 6, "line count %d" % len(lines))
        check(lines[-3:] == [b" ------                    -------",
                             b"      0                    65535  ", b""], repr(lines[-3:]))
        check(lines[-4].endswith(b"m65534"), lines[-4])


run_module(globals())
