"""kextra.exe under Wine against the native kextra on archives written here
and on the conformance archives (PKZIP's and the benchmark archives).

Every listing, report and test run of each archive must give the same
bytes from both programs, except that the Windows program's text streams
end each line with CR LF: the native output in that form is compared byte
for byte with what kextra.exe wrote, together with the statuses.
"""
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import (BENCH_ARCHIVES, BENCH_DATA, KEXTRA, PKZIP, PKZIP_ARCHIVES, RUNNER,  # noqa: E402
                     TempDir, check, conformance_archives, dos_style_archive, program, run_module,
                     write_file, zip_bytes)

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


LISTINGS = (["-l"], ["-v"], ["-z"], ["-Z"], ["-Z", "-v"], ["-Z", "-l"])


def written_archives(d):
    """Archives written here into d: the DOS-style one, one by zipfile with
    Unix names, a comment and members stored and deflated at levels 1 and
    9, and one whose member's data is damaged."""
    write_file(os.path.join(d, "DOS.ZIP"), dos_style_archive())
    text = b"".join(b"line %d of a member\n" % i for i in range(5000))
    members = [("docs/", b""), ("docs/notes.txt", text), ("empty", b""),
               ("bytes.bin", bytes(range(256)) * 300)]
    with open(os.path.join(d, "unix.zip"), "wb") as f:
        f.write(zip_bytes(members, comment=b"written by the test\r\n"))
    for level in (1, 9):
        with zipfile.ZipFile(os.path.join(d, "level%d.zip" % level), "w", zipfile.ZIP_DEFLATED,
                             compresslevel=level) as z:
            for name, data in members:
                z.writestr(name, data)
    with open(os.path.join(d, "level9.zip"), "rb") as f:
        damaged = bytearray(f.read())
    damaged[len(damaged) // 3] ^= 0x55
    write_file(os.path.join(d, "damaged.zip"), bytes(damaged))
    return ["DOS.ZIP", "damaged.zip", "level1.zip", "level9.zip", "unix.zip"]


def test_native_program_is_there():
    check(os.access(NATIVE, os.X_OK),
          "native kextra not found at %r (build it: scripts/build.sh build)" % NATIVE)


def test_listings_and_test_runs_of_written_archives():
    with TempDir() as d:
        for name in written_archives(d):
            for options in LISTINGS + (["-t"],):
                both(options + [name], d)


def test_listings_of_every_pkzip_archive():
    conformance_archives(PKZIP, PKZIP_ARCHIVES)
    for name in PKZIP_ARCHIVES:
        for options in LISTINGS:
            both(options + [name], PKZIP)


def test_test_runs_of_every_pkzip_archive():
    # Every decoder of the 32-bit build against the native one.
    conformance_archives(PKZIP, PKZIP_ARCHIVES)
    for name in PKZIP_ARCHIVES:
        both(["-t", name], PKZIP)


def test_test_runs_of_the_benchmark_archives():
    conformance_archives(BENCH_DATA, BENCH_ARCHIVES)
    for name in BENCH_ARCHIVES:
        both(["-tqq", name], BENCH_DATA)


def test_kexlist_by_its_windows_path_reports():
    # Wine hands the program its name as a Windows path with backslashes;
    # the name must still select the report mode.  Run in a scratch folder
    # so that a wrong mode would leave the extracted files to be seen.
    with TempDir() as scratch:
        write_file(os.path.join(scratch, "a.zip"), dos_style_archive())
        native = subprocess.run([os.path.join(os.path.dirname(NATIVE), "kexlist"), "a.zip"],
                                cwd=scratch, stdout=subprocess.PIPE, timeout=300)
        windows = subprocess.run(RUNNER + [program("kexlist"), "a.zip"], cwd=scratch,
                                 stdout=subprocess.PIPE, timeout=300)
        check(sorted(os.listdir(scratch)) == ["a.zip"], "kexlist.exe wrote files")
        check(windows.stdout == native.stdout.replace(b"\n", b"\r\n"),
              "kexlist.exe did not report:\n" + windows.stdout.decode("latin-1"))


if __name__ == "__main__":
    run_module(globals())
