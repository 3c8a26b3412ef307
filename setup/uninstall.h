// Uninstall with questions: removes an installed copy after one
// confirmation and reports the outcome in a message box.  Entered from the
// program entry when the command line asks for it.
#pragma once

int run_uninstall();
