// Install-directory page: proposes the installation directory, lets the
// user pick one in the shell's folder dialog and, on Next, stores it and
// looks for an earlier installation.  Called by the assistant's page events
// and by page_procedure for the browse button.
#pragma once

#include <windows.h>

void directory_page(int event, HWND frame, HWND page);

// Writes the proposed directory of a new installation into out (PATH_SIZE
// bytes): the program-files folder followed by "Vok", or "C:\Programme\Vok"
// when that folder cannot be read.  Returns 1.
int default_install_dir(char *out);

// The page's proposal, written into out (PATH_SIZE bytes): the directory
// of /D=, else the profile's "HomePath" (which becomes previous_home_path
// in either case), else default_install_dir.
void propose_install_dir(char *out);

// What Next does once install_dir holds the directory: notes whether the
// product is already there, else, for an earlier installation elsewhere,
// asks whether its configuration is to be copied.  Without a frame (an
// unattended run) the answer is yes and nothing is asked.
void detect_installation(HWND frame);

// The folder the user chose, without a final backslash, or null when the
// dialog was cancelled.  The result stays valid until the next choice.
const char *browse_for_folder(const char *title, const char *initial, HWND owner);

// The folder dialog's callback: selects the folder data names when the
// dialog opens.
int CALLBACK browse_callback(HWND dialog, UINT message, LPARAM parameter, LPARAM data);
