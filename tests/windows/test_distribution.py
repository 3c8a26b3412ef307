"""The VOK distribution that the Windows build assembles in build-win/dist.

The directory holds SETUP.EXE, SETUP.FIL and the six documentation texts and
nothing else (the runtime libraries of the full product are not ours).
SETUP.FIL holds exactly the payload folder of the repository and the two
built demo programs, as Python's zipfile, the native kextra and kextra.exe
under Wine all see it; the demo programs extracted from it start under Wine
and say which version is installed and where.  An incomplete distribution
is refused by the assembly script, and leaves nothing behind.
"""
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import KEXTRA, RUNNER, TempDir, check, run_module, skip  # noqa: E402

TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
SOURCE = os.path.join(TOP, "distribution")
BUILD = os.environ.get("KEX_BUILD_DIR", os.path.join(TOP, "build-win"))
DIST = os.path.join(BUILD, "dist")
NATIVE = os.environ.get("KEX_NATIVE_KEXTRA", "")
PROBE = os.environ.get("KEX_WINDOW_PROBE", "")
DOCUMENTATION = ["Develop.txt", "Features.txt", "Problems.txt", "Readme.txt", "Register.txt",
                 "Versions.txt"]
BUILT = {"Vok.exe": os.path.join(BUILD, "distribution", "Vok.exe"),
         "order/Order.exe": os.path.join(BUILD, "distribution", "Order.exe")}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expected_members():
    """Member name -> bytes: the payload folder and the built programs."""
    payload = os.path.join(SOURCE, "payload")
    members = {}
    for root, _, files in os.walk(payload):
        for name in files:
            path = os.path.join(root, name)
            members[os.path.relpath(path, payload).replace(os.sep, "/")] = read(path)
    for name, path in BUILT.items():
        members[name] = read(path)
    return members


def tree(root):
    """Relative path -> bytes of every file under ROOT."""
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root).replace(os.sep, "/")] = read(path)
    return found


def windows_path(path):
    """The name Wine gives PATH: drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def extract_with_kextra_exe(target):
    """Extracts SETUP.FIL the way the setup does, with the Windows engine."""
    result = subprocess.run(RUNNER + [KEXTRA, "-qq", os.path.join(DIST, "SETUP.FIL"), "-d", target],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    check(result.returncode == 0 and result.stdout == b"" and result.stderr == b"",
          "kextra.exe -qq SETUP.FIL: status %d\n%s%s" % (
              result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")))


def test_distribution_directory_holds_setup_archive_and_documentation():
    check(sorted(os.listdir(DIST)) == sorted(["SETUP.EXE", "SETUP.FIL"] + DOCUMENTATION),
          "build-win/dist holds %s" % sorted(os.listdir(DIST)))
    check(read(os.path.join(DIST, "SETUP.EXE")) == read(os.path.join(BUILD, "setup", "SETUP.EXE")),
          "dist/SETUP.EXE is not the built setup program")
    for name in DOCUMENTATION:
        text = read(os.path.join(DIST, name))
        check(text == read(os.path.join(SOURCE, "docs", name)), "dist/%s differs from docs/" % name)
        check(text and b"\n" not in text.replace(b"\r\n", b"") and text.endswith(b"\r\n"),
              "%s: not Windows text (CR LF line ends)" % name)


def test_archive_holds_exactly_the_payload_and_the_demo_programs():
    members = expected_members()
    archive = os.path.join(DIST, "SETUP.FIL")
    with zipfile.ZipFile(archive) as z:
        check(sorted(z.namelist()) == sorted(members), "zipfile lists %s" % z.namelist())
        for info in z.infolist():
            check(info.compress_type == zipfile.ZIP_DEFLATED, "%s is not deflated" % info.filename)
            check(z.read(info) == members[info.filename], "%s differs" % info.filename)
    # The native engine lists the same names and finds every member sound.
    names = subprocess.run([NATIVE, "-Z", "-1", archive], stdout=subprocess.PIPE, check=True).stdout
    check(sorted(names.decode().splitlines()) == sorted(members), "kexlist -1 lists:\n%s" % names)
    tested = subprocess.run([NATIVE, "-t", archive], stdout=subprocess.PIPE)
    check(tested.returncode == 0 and tested.stdout.endswith(b"No errors detected in compressed "
                                                             b"data of " + archive.encode() + b".\n"),
          "kextra -t SETUP.FIL: status %d\n%s" % (tested.returncode, tested.stdout.decode()))
    # The Windows engine, as the setup calls it, writes exactly the payload.
    with TempDir() as d:
        target = os.path.join(d, "Vok")
        extract_with_kextra_exe(target)
        check(tree(target) == members, "kextra.exe extracted %s" % sorted(tree(target)))


def test_demo_programs_say_which_version_is_installed_and_where():
    if not os.environ.get("DISPLAY"):
        skip("no display (the Windows suite runs under xvfb-run)")
    with TempDir() as d:
        target = os.path.join(d, "Vok Demo")
        extract_with_kextra_exe(target)
        for member, title in (("Vok.exe", "VOK/Pro 4.05"), ("order/Order.exe", "Order VOK")):
            program = os.path.join(target, member)
            result = subprocess.run(RUNNER + [PROBE, windows_path(program)], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=120)
            lines = result.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()
            where = windows_path(os.path.dirname(program))
            check(result.returncode == 0, "%s: probe status %d\n%s%s" % (
                member, result.returncode, result.stdout.decode("latin-1"),
                result.stderr.decode("latin-1")))
            check(lines[0] == "window: VokDemoWindow: " + title, "%s: %s" % (member, lines))
            check(any(line.startswith("child: Static: VOK/Pro 4.05 is installed in\\n%s\\n" % where)
                      for line in lines), "%s does not name %s:\n%s" % (member, where, lines))
            check(lines[-1] == "exit: 0", "%s: %s" % (member, lines[-1]))


def make_dist(payload, docs, output, setup):
    return subprocess.run([sys.executable, os.path.join(SOURCE, "make_dist.py"), "--setup", setup,
                           "--vok", BUILT["Vok.exe"], "--order", BUILT["order/Order.exe"],
                           "--payload", payload, "--docs", docs, output],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def test_incomplete_distribution_is_refused_and_leaves_nothing():
    cases = [  # (what to take away, the message that must name it)
        ("payload/PHONEBK", "member PHONEBK missing"),
        ("payload/vok.hlp", "member vok.hlp missing"),
        ("payload/SCRIPT", "no member in folder SCRIPT"),
        ("docs/Readme.txt", "input missing: "),
        ("SETUP.EXE", "input missing: "),
    ]
    with TempDir() as d:
        for removed, message in cases:
            work = os.path.join(d, "work")
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(os.path.join(SOURCE, "payload"), os.path.join(work, "payload"))
            shutil.copytree(os.path.join(SOURCE, "docs"), os.path.join(work, "docs"))
            shutil.copyfile(os.path.join(BUILD, "setup", "SETUP.EXE"), os.path.join(work, "SETUP.EXE"))
            gone = os.path.join(work, removed)
            shutil.rmtree(gone) if os.path.isdir(gone) else os.remove(gone)
            output = os.path.join(work, "dist")
            result = make_dist(os.path.join(work, "payload"), os.path.join(work, "docs"), output,
                               os.path.join(work, "SETUP.EXE"))
            errors = result.stderr.decode()
            check(result.returncode == 1 and message in errors,
                  "without %s: status %d\n%s" % (removed, result.returncode, errors))
            check(not os.path.exists(output), "without %s: %s was left behind" % (removed, output))
        # And the same inputs complete make the whole distribution.
        shutil.rmtree(work)
        output = os.path.join(d, "dist")
        result = make_dist(os.path.join(SOURCE, "payload"), os.path.join(SOURCE, "docs"), output,
                           os.path.join(BUILD, "setup", "SETUP.EXE"))
        check(result.returncode == 0, "complete inputs: %s" % result.stderr.decode())
        check(tree(output) == tree(DIST), "a second assembly differs from build-win/dist")


def make_setup_fil(*args):
    return subprocess.run([sys.executable, os.path.join(SOURCE, "make_setup_fil.py")] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def test_make_setup_fil_takes_any_payload():
    with TempDir() as d:
        payload = os.path.join(d, "payload")
        os.makedirs(os.path.join(payload, "a", "b"))
        files = {"top.txt": b"top\r\n", "a/b/deep.bin": bytes(range(256)) * 40, "a/empty": b""}
        for name, data in files.items():
            with open(os.path.join(payload, name), "wb") as f:
                f.write(data)
        added = os.path.join(d, "built.exe")
        with open(added, "wb") as f:
            f.write(b"MZ built")
        output = os.path.join(d, "SETUP.FIL")
        result = make_setup_fil("--add", "bin/Tool.exe=" + added, payload, output)
        check(result.returncode == 0, result.stderr.decode())
        with zipfile.ZipFile(output) as z:
            want = dict(files, **{"bin/Tool.exe": b"MZ built"})
            check(z.namelist() == sorted(want), "members %s" % z.namelist())
            check(all(z.read(n) == data for n, data in want.items()), "member data differs")
        # What cannot become an archive says why and leaves no archive.
        for args, message in (
                ([os.path.join(d, "absent"), output + "2"], "payload directory not found"),
                (["--add", "top.txt=" + added, payload, output + "2"], "both in the payload"),
                (["--add", "x=" + os.path.join(d, "absent"), payload, output + "2"],
                 "file for member x not found")):
            result = make_setup_fil(*args)
            check(result.returncode == 1 and message in result.stderr.decode(),
                  "%s: status %d %s" % (args, result.returncode, result.stderr.decode()))
            check(not os.path.exists(output + "2") and not os.path.exists(output + "2.part"),
                  "%s left an archive behind" % args)


if __name__ == "__main__":
    run_module(globals())
