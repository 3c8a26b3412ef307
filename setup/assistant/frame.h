// Assistant frame and page navigation: the frame's dialog procedure, the
// procedure all pages share, the page loader and page events and the cancel
// confirmation.  run_assistant creates the frame; the page handlers
// (assistant/*_page.h) receive the events sent from here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "assistant/page.h"

LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2);
LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2);

// Replaces the page shown by page new_page; -1 only removes it.
void show_page(int32_t new_page, HWND frame);

// Calls the handler of page_id; ids outside the five pages are ignored.
int notify_page(int event, int32_t page_id, HWND frame, HWND page);

// 1 when the assistant may close, 0 when it stays (the user chose to go on).
int may_close(HWND frame, int32_t page);

// Runs the assistant's modal frame from the welcome page until it closes.
// Returns 0.
int run_assistant();
