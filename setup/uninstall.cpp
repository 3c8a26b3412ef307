// Uninstall mode.  Placeholder until the removal is written: it changes
// nothing and returns 0.
#include "uninstall.h"

int run_uninstall()
{
    return 0;
}
