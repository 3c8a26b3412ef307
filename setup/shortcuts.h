// Start-menu group and shortcuts: creates the product's group in the user's
// Programs folder and fills it with the shell links and the Internet
// shortcut of its table.  Called by the copy thread.
#pragma once

// One shortcut of the group.
struct ShortcutRow {
    // A text, or the id of a string resource made with MAKEINTRESOURCEA
    // (any value below 65536 is an id).
    const char *title;
    // "~" and a web address: an Internet shortcut; "!" and a path relative
    // to the installation directory; otherwise a program name looked up on
    // the search path.
    const char *target;
    const char *arguments;
    // Empty: the installation directory; "!" and a path: relative to it;
    // otherwise used as it stands.
    const char *working_dir;
    // Empty: no icon; otherwise a file relative to the installation
    // directory (icon index 0).
    const char *icon;
};

// The product's shortcuts in creation order; ends with a row whose title is
// null.
extern const ShortcutRow shortcut_table[];

// Creates the group and its shortcuts for an installation in dir; writes
// the group's full path into out (PATH_SIZE bytes), or leaves it empty
// when no group could be made.  Reports no error.
void create_shortcuts(const char *dir, char *out);

// create_shortcuts with the rows of table (ending with a null title).
void create_shortcuts_from(const ShortcutRow *table, const char *dir, char *out);
