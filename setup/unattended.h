// Unattended runs: the installation and the uninstall that /S asks for,
// without any window or message box, with an exit status an administrator's
// script can test (SILENT_... in command_line.h).  Called by the setup entry
// once the command line is read into setup_switches and the log is open.
#pragma once

// Runs the mode setup_switches selects without windows; returns the exit
// status.  A faulty command line changes nothing and gives
// SILENT_BAD_COMMAND_LINE.
int run_silent();

int run_silent_install();
int run_silent_uninstall();
