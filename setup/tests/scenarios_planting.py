"""The distributions of the DLL-planting scenarios (scenario_planting.cpp)
and the check for loaded canaries.

The canaries' names: DLLs that SETUP.EXE loads itself (COMCTL32, for the
finish page's picture) or that Wine's system DLLs load on demand through
LoadLibrary (UxTheme, as Windows' own do), and the full product's runtime
DLLs, which lie in its distribution folder.  Wine loads some DLLs before
the program's first instruction or through delay-load stubs that ignore the
program's search limit; their names are left out (see the README).
"""
import os
import shutil

CANARIES = ["comctl32.dll", "uxtheme.dll", "PAVXWIN.DLL", "PAVXOS2.DLL", "VOLTIMAR.DLL"]
# Wine's SHELL32 takes COMCTL32 for the folder dialog through a delay-load
# stub, which searches the program's folder whatever the program set.
FOLDER_DIALOG_CANARIES = [name for name in CANARIES if name != "comctl32.dll"]
CANARY_MARKER = ".loaded"


def place(work, names):
    dist = os.path.join(work, "dist")
    for name in names:
        shutil.copyfile(os.environ["KEX_CANARY_DLL"], os.path.join(dist, name))
    shutil.copyfile(os.environ["KEX_CANARY_PROBE"], os.path.join(dist, "CANARY_PROBE.EXE"))


def prepare(work):
    place(work, CANARIES)


def prepare_folder_dialog(work):
    place(work, FOLDER_DIALOG_CANARIES)


def prepare_install(work):
    """The built distribution (SETUP.FIL and the documentation beside
    SETUP.EXE) with every canary.  The transaction copies the product's
    runtime DLLs, canaries here, into the installation directory."""
    source = os.environ["KEX_DIST_DIR"]
    dist = os.path.join(work, "dist")
    for name in os.listdir(source):
        if name != "SETUP.EXE":
            shutil.copyfile(os.path.join(source, name), os.path.join(dist, name))
    place(work, CANARIES)


def check(work):
    """The driver removed the probe's markers; any marker left in the
    distribution folder (its markers/ folder) or anywhere on drive C: (a
    canary loaded while no marker folder was named) is a canary that was
    loaded."""
    found = []
    for top in (os.path.join(work, "dist"), os.path.join(work, "prefix", "drive_c")):
        for folder, _, files in os.walk(top):
            found += [os.path.join(folder, f) for f in files if f.endswith(CANARY_MARKER)]
    for path in found:
        print("not ok - canary loaded: %s" % path)
    return not found
