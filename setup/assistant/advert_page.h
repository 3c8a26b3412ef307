// Advertisement page: the page after the copying.  Called by the
// assistant's page events.
#pragma once

#include <windows.h>

void advert_page(int event, HWND frame, HWND page);
