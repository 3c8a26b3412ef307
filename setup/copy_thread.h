// Copy thread and install transaction: entering the copying page starts the
// installation proper on a second thread, which lists SETUP.FIL through the
// engine, extracts its members one by one into the installation directory,
// then writes the registry entries, the shortcuts and the runtime files.
// Called by the assistant's page events; the other functions are the
// transaction's steps, declared here for the tests.
#pragma once

#include <windows.h>

#include <cstdint>

// The handler of page 1003: on PAGE_ENTER it disables the frame's buttons
// and starts copy_thread.
void copying_page(int event, HWND frame, HWND page);

// The whole transaction; hands back to the frame with FRAME_SET_DEFAULT.
void copy_thread(void *argument);

// Results of install_transaction.
enum : int {
    TRANSACTION_DONE = 0,
    TRANSACTION_LISTING_FAILED = 1, // no member was extracted
    TRANSACTION_MEMBER_FAILED = 2,  // the members before it stay; no completion step ran
};

// The transaction itself: the listing, the members and, when every member
// is in place, the completion steps.  With the frame and the page it asks
// whether to retry a failed member, reports a failure in a message box and
// advances the page's bar; with both null (an unattended run, on the main
// thread) it retries nothing and shows nothing.
int install_transaction(HWND frame, HWND page);

// Lists archive through the engine, which fills the setup file table.
// Returns the engine status.
int list_archive(const char *archive);

// Extracts one member of archive into directory (creating the directory's
// ancestors first).  Returns the engine status.
int install_member(const char *archive, const char *directory, const char *member);

// Copies the tree source into target: subfolders first, then the files.  1
// when it copied, 0 when it refused.
int copy_tree(const char *source, const char *target);

// The bar position after copied of total bytes: floor(copied * 100 / total),
// at most 100; 100 when the total is 0.
uint32_t progress_percent(uint32_t copied, uint32_t total);
