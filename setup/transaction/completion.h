// The completion steps of the install transaction, run after the last
// member: the earlier version's uninstall entry and group, the REXX value,
// the configuration carried over, the shortcuts, the uninstall entry, the
// runtime files and the removal of obsolete files.  Their failures pass:
// the installation counts as done.
#pragma once

void complete_installation();

// Copies the tree source into target: subfolders first, then the files.  1
// when it copied, 0 when it refused.
int copy_tree(const char *source, const char *target);
