"""The Linux side of the scenario log_switch: the distribution of the silent
runs' tests, and the check that the assistant started with /LOG= logs the
same steps as a silent install.

The check runs that silent install itself, without a display, in a fresh
copy of the scenario's template prefix and into the same directory, so that
both runs start from the same system; the step lines must agree once the
time stamps, the lines of the run's start and end, the progress bar's
positions and the opening of the group on Done (both only the assistant's)
are left out.
"""
import difflib
import os
import re
import shutil
import subprocess

import silent_test

INSTALL_DIRECTORY = r"C:\Vok Logged"
GUI_LOG = r"C:\vok logs\assistant.log"
SILENT_LOG = r"C:\vok logs\silent.log"
# Lines that differ by nature between the assistant and a silent run: the
# start and the end, the bar and the group opened by the finish page.
OWN_LINES = re.compile(r"^(setup started|outcome|progress bar|silent |opening the Start-menu)")


def case_for(work, prefix):
    case = silent_test.Case(os.path.join(work, "dist", "SETUP.EXE"), "", os.path.dirname(work),
                            os.path.basename(work))
    case.prefix = prefix
    case.env["WINEPREFIX"] = prefix
    return case


def prepare_log_switch(work):
    case = case_for(work, os.path.join(work, "prefix"))
    case.write_distribution()


def steps(lines):
    return [line for line in lines if not OWN_LINES.match(line)]


def check_log_switch(work):
    gui = case_for(work, os.path.join(work, "prefix"))
    gui_log = gui.log_lines(GUI_LOG)
    silent_test.check_installed(gui, INSTALL_DIRECTORY, gui_log, silent=False)
    gui.check(any(re.match(r"progress bar at 100%", line) for line in gui_log),
              "the assistant's log has the bar's last position")

    prefix = os.path.join(work, "silent-prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["cp", "-a", os.path.join(os.path.dirname(work), "template"), prefix],
                   check=True)
    silent = case_for(work, prefix)
    try:
        silent.write(r"C:\vok logs\keep.txt", b"")
        status = silent.run("/S", "/LOG=" + SILENT_LOG, "/D=" + INSTALL_DIRECTORY)
    finally:
        silent.stop_wine()
    silent.check(status == 0, "the silent install of the same distribution gives 0 (%s)" % status)
    gui_steps = steps(gui_log)
    silent_steps = steps(silent.log_lines(SILENT_LOG))
    same = gui_steps == silent_steps
    if not same:
        for line in difflib.unified_diff(gui_steps, silent_steps, "assistant", "silent",
                                         lineterm="", n=1):
            print("# " + line)
    gui.check(same and len(gui_steps) > len(silent_test.MEMBERS),
              "the assistant with /LOG= logs the same %d steps as a silent install"
              % len(gui_steps))
    shutil.rmtree(prefix, ignore_errors=True)
    return gui.failures + silent.failures == 0
