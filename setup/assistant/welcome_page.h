// Welcome page: the assistant's first page.  Called by the assistant's page
// events.
#pragma once

#include <windows.h>

void welcome_page(int event, HWND frame, HWND page);
