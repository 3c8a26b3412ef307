// Setup entry and mode choice: the program entry that WinMain calls and the
// choice between installation and uninstall.
#pragma once

#include <windows.h>

// The program entry: command_line is the text after the program name.
// Returns the result of the mode that ran (0, or the status of /S).
int setup_entry(HINSTANCE instance, const char *command_line);

// MODE_UNINSTALL when "-remove" stands anywhere in the command line.
int choose_mode(const char *command_line);
