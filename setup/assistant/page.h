// What a page of the assistant and the frame agree on: the page events that
// the frame sends a page's handler and the frame message a page posts.
// Included by the frame and by every page; includes nothing of either.
#pragma once

#include <windows.h>

// Page events passed to the page handlers.
enum : int { PAGE_ENTER = 1, PAGE_LEAVE = 2 };

// Frame message: p1 is a control id of the frame, which becomes the default
// button and gets the focus.
enum : UINT { FRAME_SET_DEFAULT = 1025 };

// Handler of one page: (event, frame, page window).
typedef void (*PageHandler)(int event, HWND frame, HWND page);
