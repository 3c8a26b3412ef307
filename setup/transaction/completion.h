// The completion steps of the install transaction, run after the last
// member: the earlier version's uninstall entry and group, the REXX value,
// the configuration carried over, the shortcuts, the uninstall entry, the
// runtime files, and (after a success) the removal of obsolete files.
// Every change is recorded in the transaction's journal; a registry value,
// a link or a runtime file that cannot be written fails the installation.
#pragma once

// The completion steps up to the runtime files; false when one failed (the
// log names it).
bool complete_installation();

// Deletes what older versions left behind; failures pass.
void remove_obsolete_files();

// Copies the tree source into target: subfolders first, then the files.  1
// when it copied, 0 when it refused.
int copy_tree(const char *source, const char *target);
