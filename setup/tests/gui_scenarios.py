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

import scenarios_closing
import scenarios_directory
import scenarios_distribution  # noqa: E402
import scenarios_honest
import scenarios_install
import scenarios_planting
import scenarios_progress
import scenarios_silent

# Each entry: scenario name -> function(work_dir).
PREPARE = {}
CHECK = {}
PREPARE["directory_proposal"] = scenarios_directory.prepare_proposal
PREPARE["directory_next"] = scenarios_directory.prepare_next
PREPARE["directory_browse"] = scenarios_directory.prepare_browse
PREPARE["progress_bar_copying"] = scenarios_progress.prepare
PREPARE.update(scenarios_distribution.PREPARE)
CHECK.update(scenarios_distribution.CHECK)
PREPARE["closing_pages"] = scenarios_closing.prepare
PREPARE["install_and_remove"] = scenarios_closing.prepare
PREPARE.update(scenarios_install.PREPARE)
CHECK.update(scenarios_install.CHECK)
PREPARE["log_switch"] = scenarios_silent.prepare_log_switch
CHECK["log_switch"] = scenarios_silent.check_log_switch
PREPARE["planting_canaries"] = scenarios_planting.prepare
CHECK["planting_canaries"] = scenarios_planting.check
PREPARE["planting_folder_dialog"] = scenarios_planting.prepare_folder_dialog
CHECK["planting_folder_dialog"] = scenarios_planting.check
PREPARE["planting_install"] = scenarios_planting.prepare_install
CHECK["planting_install"] = scenarios_planting.check
PREPARE.update(scenarios_honest.PREPARE)
CHECK.update(scenarios_honest.CHECK)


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
