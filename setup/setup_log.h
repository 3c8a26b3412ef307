// The setup's step log: one line per step of the installation or the
// uninstall, each with a time stamp, appended to a plain text file that
// stays readable while it is written.  Off until log_open names a file; the
// entry opens it when the environment variable VOK_SETUP_LOG names one.
// Called from the main thread and the copy thread (never at the same time:
// the assistant's buttons are disabled while the copy thread runs).
#pragma once

// Opens the step log, the file of /LOG= or else the one the environment
// names (fallback_file, may be null), and logs how the program was started
// and, for the assistant or the uninstall with questions, the faults of the
// command line that are passed over.  A /LOG= file that cannot be opened is
// a fault of the command line.  Every mode's first step, run by the entry
// once setup_switches holds the command line.
void start_run_log(const char *command_line, const char *fallback_file);

// Opens (creates or appends to) the log file; 1 when it is open.
int log_open(const char *path);

// Writes one line "YYYY-MM-DD HH:MM:SS text"; does nothing while no log is
// open.
void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

void log_close();
