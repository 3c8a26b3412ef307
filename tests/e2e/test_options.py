"""The usage text and the option checks, as the command-line program shows
them."""
import os

from harness import Result, TempDir, expect, run, run_module, write_file, zip_bytes


def test_usage_without_archive_goes_to_standard_output():
    expect("usage", run([]))
    expect("usage_options_only", run(["-ql"]))


def test_invalid_options_print_usage_on_standard_error():
    expect("usage_unknown_letter", run(["-k", "a.zip"]))
    expect("usage_combination_tl", run(["-tl", "a.zip"]))
    expect("usage_combination_fn", run(["-fn", "a.zip"]))


def test_caution_for_n_and_o_and_for_d_while_listing():
    with TempDir() as d:
        write_file(os.path.join(d, "a.zip"), zip_bytes([("x", b"1")]))
        expect("caution_n_and_o", run(["-no", "-l", "a.zip"], cwd=d))
        expect("caution_d_ignored", run(["-l", "a.zip", "-d", "out"], cwd=d))
        expect("error_d_without_directory", run(["-l", "a.zip", "x", "-d"], cwd=d))


def test_help_and_version_as_whole_arguments():
    # --help prints the usage of the mode on standard output and --version
    # its first line, both with status 0, wherever they stand among the
    # options; the first of them decides.  Any other argument is read as
    # before: letters after dashes negate them, after the archive name a
    # pattern, after -P or --password-file the password or its file.
    expect("usage", run(["--help"]))
    expect("usage", run(["-l", "--help", "a.zip"]))
    expect("report_help", run(["--help"], name="kexlist"))
    expect("report_help", run(["-Z", "--help"]))
    runs = [("kextra", ["--version"]), ("kextra", ["-tq", "--version", "--help", "a.zip"]),
            ("kexlist", ["--version"]), ("kextra", ["-Z", "-v", "--version"]),
            ("kextra", ["-l", "a.zip", "--version"]), ("kextra", ["--versions", "a.zip"]),
            ("kextra", ["-", "-version"]), ("kextra", ["-tq", "-P", "--version", "a.zip"]),
            ("kextra", ["-tq", "--password-file", "--help", "a.zip"])]
    out, err, worst = b"", b"", 0
    with TempDir() as d:
        write_file(os.path.join(d, "a.zip"), zip_bytes([("x", b"1")]))
        for name, args in runs:
            r = run(args, cwd=d, name=name)
            head = ("$ %s %s  [status %d]\n" % (name, " ".join(args), r.status)).encode()
            out += head + r.out
            err += head + r.err
            worst = max(worst, r.status)
    expect("version_and_others", Result(out, err, worst))


def test_backslashes_in_arguments_become_slashes():
    with TempDir() as d:
        os.mkdir(os.path.join(d, "sub"))
        write_file(os.path.join(d, "sub", "a.zip"), zip_bytes([("dir/x", b"1"), ("y", b"")]))
        expect("backslash_arguments", run(["-l", "sub\\a.zip", "dir\\*"], cwd=d))


run_module(globals())
