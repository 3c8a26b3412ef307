// Start-menu group and shortcuts: creates the product's group in the user's
// Programs folder and fills it with the shell links and the Internet
// shortcut of shortcut_table (product.h).  Called by the transaction's
// completion steps.
#pragma once

#include "product.h"

// Has a thread of its own load what the shell's link objects need (their
// first objects cost the system tens of milliseconds), while the caller
// goes on; nothing is written.  create_shortcuts and
// end_shortcut_preparation wait for it.
void prepare_shortcuts();
void end_shortcut_preparation();

// Creates the group and its shortcuts for an installation in dir; writes
// the group's full path into out (PATH_SIZE bytes), or leaves it empty
// when no group could be made.  True when the group and every shortcut
// were made (the log names what was not).
bool create_shortcuts(const char *dir, char *out);

// create_shortcuts with the rows of table (ending with a null title).
bool create_shortcuts_from(const ShortcutRow *table, const char *dir, char *out);
