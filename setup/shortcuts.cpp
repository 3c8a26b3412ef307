// Start-menu group and shortcuts.  Placeholder until the group is written:
// it makes no group and leaves the path empty.
#include "shortcuts.h"

void create_shortcuts(const char *dir, char *out)
{
    (void)dir;
    out[0] = '\0';
}
