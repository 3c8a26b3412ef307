// Assistant frame and page navigation: the frame's dialog procedure, the
// procedure all pages share, the page loader and page events, the cancel
// confirmation and the welcome page.  run_assistant creates the frame; the
// page handlers of the later pages receive the events sent from here.
#pragma once

#include <windows.h>

#include <cstdint>

// Page events passed to the page handlers.
enum : int { PAGE_ENTER = 1, PAGE_LEAVE = 2 };

// Frame message: p1 is a control id of the frame, which becomes the default
// button and gets the focus.
enum : UINT { FRAME_SET_DEFAULT = 1025 };

// Handler of one page: (event, frame, page window).
typedef void (*PageHandler)(int event, HWND frame, HWND page);

LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2);
LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2);

// Replaces the page shown by page new_page; -1 only removes it.
void show_page(int32_t new_page, HWND frame);

// Calls the handler of page_id; ids outside the five pages are ignored.
int notify_page(int event, int32_t page_id, HWND frame, HWND page);

// 1 when the assistant may close, 0 when it stays (the user chose to go on).
int may_close(HWND frame, int32_t page);

void welcome_page(int event, HWND frame, HWND page);
