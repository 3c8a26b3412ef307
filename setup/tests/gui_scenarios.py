#!/usr/bin/env python3
"""The Linux side of the GUI scenarios.

gui_scenarios.py prepare SCENARIO WORK  -- before the driver runs
gui_scenarios.py check SCENARIO WORK    -- after SETUP.EXE and Wine have ended

WORK holds dist/ (the distribution directory, SETUP.EXE's current directory,
with SETUP.EXE already in it) and prefix/ (the test's Wine prefix; drive C:
is prefix/drive_c).  A scenario without an entry here needs nothing from
outside.  prepare writes what the scenario's distribution holds (SETUP.FIL
and the files beside it); check reads the installed files back from the
prefix, independently of the setup's own code, and exits 1 on a fault.
"""
import os
import sys

# Each entry: scenario name -> function(work_dir).
PREPARE = {}
CHECK = {}

# --- DLL planting (scenario_planting.cpp) -----------------------------------

# The canaries' names: DLLs that SETUP.EXE loads itself (COMCTL32, for the
# finish page's picture) or that Wine's system DLLs load on demand through
# LoadLibrary (UxTheme, as Windows' own do), and the product's DLLs that
# lie in every distribution folder.  Wine loads some DLLs before the
# program's first instruction or through delay-load stubs that ignore the
# program's search limits; their names are left out (see the README).
CANARIES = ["comctl32.dll", "uxtheme.dll", "PAVXWIN.DLL", "PAVXOS2.DLL", "VOLTIMAR.DLL"]
CANARY_MARKER = ".loaded"


def prepare_canaries(work):
    import shutil
    dist = os.path.join(work, "dist")
    for name in CANARIES:
        shutil.copyfile(os.environ["KEX_CANARY_DLL"], os.path.join(dist, name))
    shutil.copyfile(os.environ["KEX_CANARY_PROBE"], os.path.join(dist, "CANARY_PROBE.EXE"))


def check_no_canary_loaded(work):
    """The driver removed the probe's markers; any marker left anywhere in
    the distribution folder or on drive C: is a canary that was loaded."""
    found = []
    for top in (os.path.join(work, "dist"), os.path.join(work, "prefix", "drive_c")):
        for folder, _, files in os.walk(top):
            found += [os.path.join(folder, f) for f in files if f.endswith(CANARY_MARKER)]
    for path in found:
        print("not ok - canary loaded: %s" % path)
    return not found


PREPARE["planting_canaries"] = prepare_canaries
CHECK["planting_canaries"] = check_no_canary_loaded


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("prepare", "check"):
        sys.exit("usage: gui_scenarios.py prepare|check SCENARIO WORK")
    verb, scenario, work = sys.argv[1:]
    table = PREPARE if verb == "prepare" else CHECK
    action = table.get(scenario)
    if action is None:
        return 0
    ok = action(os.path.abspath(work))
    return 0 if ok in (None, True) else 1


if __name__ == "__main__":
    sys.exit(main())
