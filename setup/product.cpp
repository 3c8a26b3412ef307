// The product's facts that are tables, and text(), the one reader of the
// string table.
#include "product.h"

#include <windows.h>

#include "gui/pavx.h"
#include "install.h"
#include "resources.h"

// Holds constant tables of file names and shortcuts, and looks up texts by id using the instance
// in the shared install_state. A name short of the declared count would leave a null pointer at
// the array's end.
const char *const runtime_files[RUNTIME_FILE_COUNT] = {
    "VOLTIMAR.DLL", "PAVXOS2.DLL",  "PAVXWIN.DLL",  "Develop.txt", "Versions.txt",
    "Problems.txt", "Register.txt", "Features.txt", "Readme.txt",  "SETUP.EXE",
};

const char *const obsolete_files[OBSOLETE_FILE_COUNT] = {
    "log\\dummy.tmp", "upload\\dummy.tmp", "download\\dummy.tmp", "Develop.doc",  "Versions.doc",
    "Problems.doc",   "Isdn.doc",          "Register.doc",        "Features.doc", "Readme.doc",
};

const char *const configuration_trees[2] = {"OPTIONS", "SCRIPT"};

// PHONEBK is also CONFIGURATION_FILE in product.h, so a change of that name concerns both.
const char *const marker_files[2] = {"VOK.EXE", "PHONEBK"};

// Rows go before the null row, since no count is declared. Titles made from ids are numbers cast
// to pointers and must not be read as strings.
const ShortcutRow shortcut_table[] = {
    {"VOK", "!Vok.exe", "", "", ""},
    {"Readme", "!Readme.txt", "", "", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_ORDER), "!order\\Order.exe", "", "!order", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_FEATURES), "!Features.txt", "", "", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_PROBLEMS), "!Problems.txt", "", "", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_ORDER_INFO), "!Register.txt", "", "", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_DEVELOPERS), "!Develop.txt", "", "", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_VERSIONS), "!Versions.txt", "", "", ""},
    {MAKEINTRESOURCEA(TXT_SHORTCUT_HELP), "!vok.hlp", "", "", ""},
    {"VOK Homepage", MAKER_SHORTCUT_TARGET, "", "", ""},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char *text(int id)
{
    return px_GetText(id, install_state.instance);
}
