"""The Windows programs need no DLL beyond Windows' own: the C and C++
runtimes and the thread library are linked in.  Each program's import table
(read with the cross toolchain's objdump) may name only system DLLs.
SETUP.EXE imports neither COMCTL32, which it loads from the system folder at
run time, nor the distribution's pavxWIN.dll, which it never loads (its GUI
layer is linked in); test_program_identity.py holds it to the known DLLs.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import check, run_module  # noqa: E402

BUILD = os.environ.get("KEX_BUILD_DIR", "")
OBJDUMP = os.environ.get("KEX_OBJDUMP", "")
SYSTEM = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
          "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "shlwapi.dll", "msvcrt.dll"}


def imports(path):
    dump = subprocess.run([OBJDUMP, "-p", path], stdout=subprocess.PIPE, check=True).stdout
    return {line.split(b":", 1)[1].strip().decode().lower()
            for line in dump.splitlines() if line.strip().startswith(b"DLL Name:")}


def test_engine_programs_import_only_system_dlls():
    for name in ("kextra.exe", "kexlist.exe"):
        found = imports(os.path.join(BUILD, name))
        check("kernel32.dll" in found, "%s: no import table read: %s" % (name, found))
        check(found <= SYSTEM, "%s imports %s" % (name, sorted(found - SYSTEM)))


def test_setup_program_imports_only_system_dlls():
    path = os.path.join(BUILD, "setup", "SETUP.EXE")
    check(os.path.isfile(path), "%s was not built" % path)
    found = imports(path)
    check("kernel32.dll" in found, "SETUP.EXE: no import table read: %s" % found)
    allowed = SYSTEM - {"comctl32.dll"}
    check(found <= allowed, "SETUP.EXE imports %s" % sorted(found - allowed))


if __name__ == "__main__":
    run_module(globals())
