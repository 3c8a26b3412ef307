"""kexlist on the conformance archives written by PKZIP and on an archive of
the same kind written here: every format, the header and totals switches,
patterns, negated options, usage, and the -Z form of kextra."""
import os

from harness import (PKZIP, PKZIP_ARCHIVES, Result, TempDir, conformance_archives,
                     dos_style_archive, expect, run, run_module, write_file)

DOS = "DOS.ZIP"


def pkzip_archives():
    return conformance_archives(PKZIP, PKZIP_ARCHIVES)


def transcript(runs, archives=None):
    """Runs each (program, args) and joins what they printed, each run
    headed by its command line and status; the status is the worst one.
    The runs see the archives (paths; by default the PKZIP ones) under
    their own short names through links in a scratch directory, so nothing
    a run might write lands beside them, and the archive written here as
    DOS.ZIP."""
    out, err, worst = b"", b"", 0
    with TempDir() as d:
        for path in pkzip_archives() if archives is None else archives:
            os.symlink(path, os.path.join(d, os.path.basename(path)))
        write_file(os.path.join(d, DOS), dos_style_archive())
        for program, args in runs:
            r = run(args, cwd=d, name=program)
            head = ("$ %s %s  [status %d]\n" % (program, " ".join(args), r.status)).encode()
            out += head + r.out
            err += head + r.err
            worst = max(worst, r.status)
    return Result(out, err, worst)


def kexlist(*runs):
    return [("kexlist", list(args)) for args in runs]


def test_every_pkzip_archive_in_the_line_and_verbose_formats():
    for name in PKZIP_ARCHIVES:
        stem = os.path.splitext(name)[0]
        expect("report_pkzip_" + stem, transcript(kexlist(["-m", name], ["-l", name], ["-v", name])))


def test_dos_style_archive_in_the_line_and_verbose_formats():
    expect("report_dos_style", transcript(kexlist(["-m", DOS], ["-l", DOS], ["-v", DOS]), []))


def test_formats_with_header_totals_and_comment_switches():
    a = "PKZ204EN.ZIP"
    expect("report_switches", transcript(kexlist(
        [a], ["-s", a], ["-1", a], ["-1t", a], ["-1hz", a], ["-2", a], ["-2ht", a], ["-2z", a],
        ["-h", a], ["-t", a], ["-ht", a], ["-z", a], ["-vt", a], ["-v", "-h", a],
        ["-mh", a, "TEST.P*"], ["-lt", a, "TEST.P*"], ["-lz", a, "TEST.P*"], ["-mht", a],
        ["-1", a, "TEST.P*"], ["-2h", a, "TEST.P*"], ["-vz", a, "TEST.ME"])))


def test_member_patterns_narrow_the_report():
    a = "PKZ204EN.ZIP"
    expect("report_patterns", transcript(kexlist(
        [a, "TEST.T*"], ["-h", a, "TEST.?IF"], ["-t", a, "TEST.?IF", "TEST.PCX"],
        ["-ht", a, "TEST.J*"], ["-v", a, "TEST.ME"], ["-2", a, "*.DOC"],
        # Exclusions, a pattern that matches nothing, case that counts.
        ["-mt", a, "TEST.*", "-x", "TEST.B*", "TEST.E*", "NOPE"],
        ["-1", a, "test.me", "TEST.ME"],
        # An include pattern whose only matches were excluded draws no caution.
        ["-t", a, "TEST.EXE", "TEST.N*", "-x", "*.EXE"],
        [a, "-x", "TEST.[A-G]*"])))


def test_negated_options():
    a = "PKZ204EN.ZIP"
    expect("report_negations", transcript(kexlist(
        ["--h", a], ["--", "-h", a], ["-h-", "-t", a], ["-h--h", a, "TEST.ME"], ["-v", "--v", a],
        ["-v", "--h", a, "TEST.ME"], ["-t", "--t", a], ["-2z--z", a], ["-l-Zs", a])))


def test_usage_and_the_z_option_of_kextra():
    a = "PKZ204EN.ZIP"
    expect("report_usage", transcript(
        kexlist([], ["-v"], ["-k", a], ["-vx", a]) +
        [("kextra", ["-Z"]), ("kextra", ["-Z", "-2", a, "TEST.P*"]),
         ("kextra", ["-Zl", a, "TEST.EXE"]), ("kextra", ["-z", a])]))


# The same runs on the archive written here, so that they run without the
# conformance archives too.

def test_dos_style_formats_with_header_totals_and_comment_switches():
    a = DOS
    expect("report_dos_switches", transcript(kexlist(
        [a], ["-s", a], ["-1", a], ["-1t", a], ["-1hz", a], ["-2", a], ["-2ht", a], ["-2z", a],
        ["-h", a], ["-t", a], ["-ht", a], ["-z", a], ["-vt", a], ["-v", "-h", a],
        ["-mh", a, "*.V*"], ["-lt", a, "*.V*"], ["-lz", a, "*.V*"], ["-mht", a],
        ["-1", a, "*.V*"], ["-2h", a, "*.V*"], ["-vz", a, "PHONEBK"]), []))


def test_dos_style_member_patterns_narrow_the_report():
    a = DOS
    expect("report_dos_patterns", transcript(kexlist(
        [a, "*.T*"], ["-h", a, "?????.EXE"], ["-t", a, "*.?XE", "LOGO.BMP"],
        ["-ht", a, "SCRIPT/*"], ["-v", a, "PHONEBK"], ["-2", a, "*.DOC"],
        ["-mt", a, "*", "-x", "*.VRX", "OPTIONS/*", "NOPE"],
        ["-1", a, "phonebk", "PHONEBK"],
        ["-t", a, "VOK.EXE", "NOISE.*", "-x", "*.EXE"],
        [a, "-x", "[A-M]*"]), []))


def test_dos_style_negated_options():
    a = DOS
    expect("report_dos_negations", transcript(kexlist(
        ["--h", a], ["--", "-h", a], ["-h-", "-t", a], ["-h--h", a, "PHONEBK"], ["-v", "--v", a],
        ["-v", "--h", a, "PHONEBK"], ["-t", "--t", a], ["-2z--z", a], ["-l-Zs", a]), []))


def test_dos_style_usage_and_the_z_option_of_kextra():
    a = DOS
    expect("report_dos_usage", transcript(
        kexlist([], ["-v"], ["-k", a], ["-vx", a]) +
        [("kextra", ["-Z"]), ("kextra", ["-Z", "-2", a, "*.V*"]),
         ("kextra", ["-Zl", a, "VOK.EXE"]), ("kextra", ["-z", a])], []))


if __name__ == "__main__":
    run_module(globals())
