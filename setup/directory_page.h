// Install-directory page: proposes the installation directory, lets the
// user pick one in the shell's folder dialog and, on Next, stores it and
// looks for an earlier installation.  Called by the assistant's page events
// and by page_procedure for the browse button.
#pragma once

#include <windows.h>

void directory_page(int event, HWND frame, HWND page);

// The folder the user chose, or null when the dialog was cancelled.
const char *browse_for_folder(const char *title, const char *initial, HWND owner);
