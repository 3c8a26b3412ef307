// Progress bar control: the window class "ProgressBar" that shows the copy
// thread's progress on the copying page.  Registered by the program entry.
#pragma once

#include <windows.h>

// Messages of the bar.
enum : UINT { PB_SET_RANGE = 1025, PB_SET_POS = 1026 };

LRESULT CALLBACK progress_bar_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2);
