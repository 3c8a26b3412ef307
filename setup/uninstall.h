// Uninstall with questions: removes an installed copy after one
// confirmation and reports the outcome in a message box.  Entered from the
// program entry when the command line asks for it.
#pragma once

// Returns the exit status: 0 removed (or declined: nothing changed), 4
// nothing found or the recorded path refused, 10 files in use stayed.
int run_uninstall();
