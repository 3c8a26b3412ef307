// Uninstall mode: removes an installed copy after one confirmation.
// Entered from the program entry when the command line asks for it.
#pragma once

int run_uninstall();

// Results of remove_installation.
enum : int {
    REMOVAL_DONE = 0,
    REMOVAL_NOTHING_FOUND = 1, // no entry, or one without an installation path
    REMOVAL_REFUSED = 2,       // the recorded path cannot be this product's folder
};

// The removal after the confirmation: the deletions, the report and the
// deletion of the entry.  With quiet (an unattended run) no report is shown
// and nothing waits; the deletions and their rules are the same.
int remove_installation(int quiet);
