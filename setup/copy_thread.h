// Copy thread and install transaction: entering the copying page starts the
// installation proper on a second thread.  Called by the assistant's page
// events.
#pragma once

#include <windows.h>

void copying_page(int event, HWND frame, HWND page);
