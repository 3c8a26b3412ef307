// Closing pages: the advertisement page and the finish page.  Called by the
// assistant's page events.
#pragma once

#include <windows.h>

void advert_page(int event, HWND frame, HWND page);
void finish_page(int event, HWND frame, HWND page);
