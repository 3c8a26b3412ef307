// The product's facts, each written once: the distribution's archive, the
// registry keys and value names, the uninstall entry's texts, the switch of
// the uninstall, the file lists (runtime files, obsolete files, the earlier
// configuration, the markers of an installation), the installation
// directory's defaults, the Start-menu group's link table, and the texts of
// the string table by number.  Read by every unit of the setup; depends on
// nothing but the shared record (for the program's instance).
#pragma once

#include <cstddef>

// The archive of the distribution, in the current directory or beside the
// setup program, and the setup program's name there.
inline constexpr char SETUP_ARCHIVE[] = "SETUP.FIL";
inline constexpr char SETUP_PROGRAM[] = "SETUP.EXE";

// The uninstall entry of this version and the one of the earlier version,
// under HKLM.
inline constexpr char UNINSTALL_KEY[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
inline constexpr char EARLIER_UNINSTALL_KEY[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK";
// Values of the uninstall entry that the setup reads back.
inline constexpr char STARTMENU_VALUE[] = "UninstallStartmenu";
inline constexpr char PATH_VALUE[] = "UninstallPath";

// The REXX option the installation sets (HKCU, a REG_DWORD 0).
inline constexpr char REXX_KEY[] = "Software\\Enterprise Alternatives\\REXX\\ExecOptions";
inline constexpr char REXX_VALUE[] = "GlobalSCBs";

// Texts of the uninstall entry.
inline constexpr char PRODUCT_VERSION[] = "4.05";
inline constexpr char DISPLAY_NAME_PREFIX[] = "VOK/Pro ";
inline constexpr char PUBLISHER[] = "Norvik Innovative Software";
// The maker's home page, on the host of the advertised product's address:
// the target of the group's Internet shortcut ("~" and the address) and
// the entry's URLInfoAbout.
inline constexpr char MAKER_SHORTCUT_TARGET[] = "~http://www.norvik.example/";
inline constexpr const char *MAKER_ADDRESS = MAKER_SHORTCUT_TARGET + 1;
// The uninstall command: the installed copy of the setup program, quoted
// with the installation directory, and REMOVE_SWITCH; the quiet one adds
// QUIET_SWITCH, the switch of an unattended run.
inline constexpr char UNINSTALL_PROGRAM[] = "setup.exe";
inline constexpr char QUIET_SWITCH[] = "/S";

// The product's program in the installation directory (the uninstall
// entry's icon).
inline constexpr char PROGRAM_FILE[] = "Vok.exe";
// Selects the uninstall wherever it stands on the command line.
inline constexpr char REMOVE_SWITCH[] = "-remove";

// Copied from the distribution directory into the installation directory.
inline constexpr std::size_t RUNTIME_FILE_COUNT = 10;
extern const char *const runtime_files[RUNTIME_FILE_COUNT];

// Left behind by older versions; an entry that begins with '!' names a
// directory, removed when it is empty.
inline constexpr std::size_t OBSOLETE_FILE_COUNT = 10;
extern const char *const obsolete_files[OBSOLETE_FILE_COUNT];

// The configuration of an earlier installation: two trees and one file.
extern const char *const configuration_trees[2];
inline constexpr char CONFIGURATION_FILE[] = "PHONEBK";

// Files that only an installation of the product holds.
extern const char *const marker_files[2];

// Profile entry of an earlier installation; the section name ends with a
// blank.
inline constexpr char HOME_SECTION[] = "Telmarin ";
inline constexpr char HOME_KEY[] = "HomePath";

// The proposed directory of a new installation: the program-files folder
// followed by INSTALL_SUBFOLDER, or FALLBACK_INSTALL_DIR when that folder
// cannot be read from the registry.
inline constexpr char FALLBACK_INSTALL_DIR[] = "C:\\Programme\\Vok";
inline constexpr char INSTALL_SUBFOLDER[] = "Vok";

// The subfolder of the installation directory that the uninstall empties
// and removes.
inline constexpr char ORDER_FOLDER[] = "order";

// One shortcut of the Start-menu group.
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

// Text id of the string table (TXT_... in resources.h), as the program's
// resources hold it.
const char *text(int id);
