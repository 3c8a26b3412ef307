// Copying page: entering it disables the frame's buttons and runs the
// install transaction on a second thread, with the page's bar, message
// boxes and the frame's buttons as the transaction's listener.  Called by
// the assistant's page events.
#pragma once

#include <windows.h>

// The handler of page 1003: on PAGE_ENTER it disables the frame's buttons
// and starts copy_thread.
void copying_page(int event, HWND frame, HWND page);

// The thread: the whole transaction; hands back to the frame with
// FRAME_SET_DEFAULT.
void copy_thread(void *argument);
