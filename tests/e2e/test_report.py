"""kexlist on the PKZIP archives: every format, the header and totals
switches, patterns, negated options, usage, and the -Z form of kextra."""
import os

from harness import PKZIP, Result, TempDir, check, expect, run, run_module

ARCHIVES = sorted(f for f in os.listdir(PKZIP) if f.upper().endswith(".ZIP"))


def transcript(runs):
    """Runs each (program, args) and joins what they printed, each run
    headed by its command line and status; the status is the worst one.
    The runs see the archives under their own short names through links in
    a scratch directory, so nothing a run might write lands beside them."""
    out, err, worst = b"", b"", 0
    with TempDir() as d:
        for name in ARCHIVES:
            os.symlink(os.path.join(PKZIP, name), os.path.join(d, name))
        for program, args in runs:
            r = run(args, cwd=d, name=program)
            head = ("$ %s %s  [status %d]\n" % (program, " ".join(args), r.status)).encode()
            out += head + r.out
            err += head + r.err
            worst = max(worst, r.status)
    return Result(out, err, worst)


def kexlist(*runs):
    return [("kexlist", list(args)) for args in runs]


def test_every_archive_in_the_line_and_verbose_formats():
    check(len(ARCHIVES) == 9, "fixture archives missing: %s" % ARCHIVES)
    for name in ARCHIVES:
        stem = os.path.splitext(name)[0]
        expect("report_pkzip_" + stem, transcript(kexlist(["-m", name], ["-l", name], ["-v", name])))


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


if __name__ == "__main__":
    run_module(globals())
