// Uninstall mode: removes an installed copy after one confirmation.
// Entered from the program entry when the command line asks for it.
#pragma once

int run_uninstall();
