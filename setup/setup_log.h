// The setup's step log: one line per step of the installation or the
// uninstall, each with a time stamp, appended to a plain text file that
// stays readable while it is written.  Off until log_open names a file; the
// entry opens it when the environment variable VOK_SETUP_LOG names one.
// Called from the main thread and the copy thread (never at the same time:
// the assistant's buttons are disabled while the copy thread runs).
#pragma once

// Opens (creates or appends to) the log file; 1 when it is open.
int log_open(const char *path);

// Writes one line "YYYY-MM-DD HH:MM:SS text"; does nothing while no log is
// open.
void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

void log_close();
