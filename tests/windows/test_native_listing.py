"""kextra.exe under Wine against the native kextra on the fixture archives.

Every listing, report and test run of each fixture must give the same
bytes from both programs, except that the Windows program's text streams
end each line with CR LF: the native output in that form is compared byte
for byte with what kextra.exe wrote, together with the statuses.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import (BENCH_DATA, KEXTRA, PKZIP, RUNNER, TempDir, check, program,  # noqa: E402
                     run_module)

NATIVE = os.environ.get("KEX_NATIVE_KEXTRA", "")


def both(args, cwd):
    native = subprocess.run([NATIVE] + args, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=300)
    windows = subprocess.run(RUNNER + [KEXTRA] + args, cwd=cwd, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=300)
    for stream, n, w in (("output", native.stdout, windows.stdout),
                         ("error", native.stderr, windows.stderr)):
        want = n.replace(b"\n", b"\r\n")
        check(w == want, "kextra %s: standard %s differs\n--- native\n%s\n--- kextra.exe\n%s" % (
            " ".join(args), stream, n.decode("latin-1"), w.decode("latin-1")))
    check(native.returncode == windows.returncode, "kextra %s: status %d, kextra.exe %d" % (
        " ".join(args), native.returncode, windows.returncode))
    return native


def fixtures():
    names = sorted(n for n in os.listdir(PKZIP) if n.upper().endswith(".ZIP"))
    check(names, "no fixture archives in " + PKZIP)
    return names


def test_native_program_is_there():
    check(os.access(NATIVE, os.X_OK),
          "native kextra not found at %r (build it: scripts/build.sh build)" % NATIVE)


def test_listings_of_every_fixture():
    for name in fixtures():
        for options in (["-l"], ["-v"], ["-z"], ["-Z"], ["-Z", "-v"], ["-Z", "-l"]):
            both(options + [name], PKZIP)


def test_test_runs_of_every_fixture():
    # Every decoder of the 32-bit build against the native one.
    for name in fixtures():
        both(["-t", name], PKZIP)


def test_test_runs_of_the_benchmark_archives():
    names = sorted(n for n in os.listdir(BENCH_DATA) if n.endswith(".zip"))
    for name in names:
        both(["-tqq", name], BENCH_DATA)


def test_kexlist_by_its_windows_path_reports():
    # Wine hands the program its name as a Windows path with backslashes;
    # the name must still select the report mode.  Run in a scratch folder
    # so that a wrong mode could not extract into the fixtures.
    with TempDir() as scratch:
        os.symlink(os.path.join(PKZIP, "PKZ204E0.ZIP"), os.path.join(scratch, "a.zip"))
        native = subprocess.run([os.path.join(os.path.dirname(NATIVE), "kexlist"), "a.zip"],
                                cwd=scratch, stdout=subprocess.PIPE, timeout=300)
        windows = subprocess.run(RUNNER + [program("kexlist"), "a.zip"], cwd=scratch,
                                 stdout=subprocess.PIPE, timeout=300)
        check(sorted(os.listdir(scratch)) == ["a.zip"], "kexlist.exe wrote files")
        check(windows.stdout == native.stdout.replace(b"\n", b"\r\n"),
              "kexlist.exe did not report:\n" + windows.stdout.decode("latin-1"))


if __name__ == "__main__":
    run_module(globals())
