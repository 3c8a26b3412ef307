// Finish page: the assistant's last page.  Called by the assistant's page
// events.
#pragma once

#include <windows.h>

void finish_page(int event, HWND frame, HWND page);
