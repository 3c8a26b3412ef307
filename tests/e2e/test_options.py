"""The usage text and the option checks, as the command-line program shows
them."""
import os

from harness import TempDir, expect, run, run_module, write_file, zip_bytes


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


def test_backslashes_in_arguments_become_slashes():
    with TempDir() as d:
        os.mkdir(os.path.join(d, "sub"))
        write_file(os.path.join(d, "sub", "a.zip"), zip_bytes([("dir/x", b"1"), ("y", b"")]))
        expect("backslash_arguments", run(["-l", "sub\\a.zip", "dir\\*"], cwd=d))


run_module(globals())
