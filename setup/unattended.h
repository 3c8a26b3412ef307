// Unattended runs: the installation and the uninstall that /S asks for,
// without any window or message box, with an exit status an administrator's
// script can test (SILENT_... in command_line.h).  Also the log's first
// lines of every run, silent or not.  Called by the setup entry once the
// command line is read into setup_switches and the log is open.
#pragma once

// Opens the step log, the file of /LOG= or else the one the environment
// names (fallback_file, may be null), and logs how the program was started
// and, for the assistant or the uninstall with questions, the faults of the
// command line that are passed over.  A /LOG= file that cannot be opened is
// a fault of the command line.
void start_run_log(const char *command_line, const char *fallback_file);

// Runs the mode setup_switches selects without windows; returns the exit
// status.  A faulty command line changes nothing and gives
// SILENT_BAD_COMMAND_LINE.
int run_silent();

int run_silent_install();
int run_silent_uninstall();
