// Copying page: entering it disables Back and Next and runs the install
// transaction on a second thread, with the page's bar, message boxes and
// the frame's buttons as the transaction's listener.  Called by the
// assistant's page events; the frame pauses, resumes and stops the copy
// when the user cancels.
#pragma once

#include <windows.h>

// The handler of page 1003: on PAGE_ENTER it disables Back and Next and
// starts copy_thread.
void copying_page(int event, HWND frame, HWND page);

// The thread: the whole transaction; hands back to the frame with
// FRAME_SET_DEFAULT.
void copy_thread(void *argument);

// True from the page's entry until the copy thread has ended.
bool copy_running();

// While the copy runs: holds it before its next member (true), or false
// when no copy runs.
bool pause_copy();

// Lets a paused copy go on.
void resume_copy();

// Stops a paused copy before its next member; it rolls back and posts
// FRAME_COPY_STOPPED to the frame.  False when the copy had ended already.
bool stop_copy();

// The result of the last transaction (TRANSACTION_...), or -1 when none ran.
int copy_outcome();
