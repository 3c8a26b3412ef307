// Install-directory page: proposes the installation directory, lets the
// user pick one in the shell's folder dialog and, on Next, stores it and
// looks for an earlier installation.  Called by the assistant's page events
// and by page_procedure for the browse button.
#pragma once

#include <windows.h>

void directory_page(int event, HWND frame, HWND page);

// Next on the page: true when the typed directory, SETUP.FIL, the space and
// the payload pass the preflight checks; otherwise the refusal's message
// has been shown and the assistant stays on the page.  Writes nothing.
bool directory_page_accepts(HWND frame, HWND page);

// The folder the user chose, without a final backslash, or null when the
// dialog was cancelled.  The result stays valid until the next choice.
const char *browse_for_folder(const char *title, const char *initial, HWND owner);

// The folder dialog's callback: selects the folder data names when the
// dialog opens.
int CALLBACK browse_callback(HWND dialog, UINT message, LPARAM parameter, LPARAM data);
