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
