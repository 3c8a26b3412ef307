// The completion steps of the install transaction: the registry writes,
// the tree copy of an earlier configuration, the shortcuts, the runtime
// files and the obsolete files.  State: the fields install_dir,
// previous_home_path, previous_install_found, copy_configuration and
// startmenu_folder of InstallState.  Every step goes to the step log.
#include "transaction/completion.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "setup_log.h"
#include "transaction/shortcuts.h"

namespace
{

const char ALL_ENTRIES[] = "*.*";

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool ends_with_backslash(const std::string &text)
{
    return !text.empty() && text.back() == '\\';
}

// Opens (creating) a key; logs a failure.  0 when it could not be opened.
HKEY open_key(HKEY root, const char *root_name, const char *name)
{
    HKEY key = nullptr;
    if (RegCreateKeyA(root, name, &key) != ERROR_SUCCESS) {
        log_line("cannot open registry key %s\\%s", root_name, name);
        return nullptr;
    }
    return key;
}

void set_string_value(HKEY key, const char *name, const std::string &data)
{
    // Stored with the terminating NUL: the data length is the text's plus 1.
    LONG status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1));
    if (status == ERROR_SUCCESS)
        log_line("registry value %s = \"%s\" (REG_SZ)", name, data.c_str());
    else
        log_line("registry value %s not written (error %ld)", name, static_cast<long>(status));
}

// An earlier version's uninstall entry names its Start-menu group: the group
// is emptied and removed, then the entry is deleted.
void retire_earlier_version()
{
    char group[PATH_SIZE];
    std::memset(group, 0, sizeof(group));
    HKEY key = open_key(HKEY_LOCAL_MACHINE, "HKLM", EARLIER_UNINSTALL_KEY);
    if (key) {
        // One byte is kept back: a stored value need not end with a NUL.
        DWORD size = sizeof(group) - 1;
        if (RegQueryValueExA(key, STARTMENU_VALUE, nullptr, nullptr,
                             reinterpret_cast<BYTE *>(group), &size) != ERROR_SUCCESS)
            std::memset(group, 0, sizeof(group));
        RegCloseKey(key);
    }
    if (group[0] != '\0') {
        log_line("clearing the earlier version's group %s", group);
        clear_folder(group);
    }
    LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, EARLIER_UNINSTALL_KEY);
    log_line("earlier uninstall entry HKLM\\%s %s", EARLIER_UNINSTALL_KEY,
             status == ERROR_SUCCESS ? "deleted" : "not deleted");
}

void set_rexx_option()
{
    HKEY key = open_key(HKEY_CURRENT_USER, "HKCU", REXX_KEY);
    if (!key)
        return;
    DWORD zero = 0;
    LONG status = RegSetValueExA(key, REXX_VALUE, 0, REG_DWORD,
                                 reinterpret_cast<const BYTE *>(&zero), sizeof(zero));
    RegCloseKey(key);
    log_line("registry value HKCU\\%s\\%s = 0 (REG_DWORD)%s", REXX_KEY, REXX_VALUE,
             status == ERROR_SUCCESS ? "" : ": not written");
}

void carry_configuration_over()
{
    const char *home = install_state.previous_home_path;
    const char *dir = install_state.install_dir;
    char source[PATH_SIZE];
    char target[PATH_SIZE];
    for (const char *tree : configuration_trees) {
        if (!join_path(source, home, tree) || !join_path(target, dir, tree))
            continue;
        int copied = copy_tree(source, target);
        log_line("configuration %s copied from %s: %s", tree, source, copied ? "done" : "refused");
    }
    if (join_path(source, home, CONFIGURATION_FILE) && join_path(target, dir, CONFIGURATION_FILE)) {
        int copied = copy_file(source, target);
        log_line("configuration file %s copied to %s: %s", source, target,
                 copied ? "done" : "not copied");
    }
}

void write_uninstall_entry()
{
    const std::string dir = install_state.install_dir;
    const std::string command = "\"" + dir + (ends_with_backslash(dir) ? "" : "\\") +
                                UNINSTALL_PROGRAM + "\" " + REMOVE_SWITCH;
    HKEY key = open_key(HKEY_LOCAL_MACHINE, "HKLM", UNINSTALL_KEY);
    if (!key)
        return;
    log_line("writing the uninstall entry HKLM\\%s", UNINSTALL_KEY);
    set_string_value(key, "DisplayName", std::string(DISPLAY_NAME_PREFIX) + PRODUCT_VERSION);
    set_string_value(key, "DisplayVersion", PRODUCT_VERSION);
    set_string_value(key, "Publisher", PUBLISHER);
    set_string_value(key, "URLInfoAbout", MAKER_ADDRESS);
    set_string_value(key, "Version", PRODUCT_VERSION);
    set_string_value(key, "UninstallString", command);
    set_string_value(key, PATH_VALUE, dir);
    set_string_value(key, STARTMENU_VALUE, install_state.startmenu_folder);
    // The command of a removal without questions, for the system's software
    // list and deployment tools.
    set_string_value(key, "QuietUninstallString", command + " " + QUIET_SWITCH);
    RegCloseKey(key);
}

// The sources are bare names: they come from the current directory, the
// distribution directory.
void copy_runtime_files()
{
    char target[PATH_SIZE];
    for (const char *name : runtime_files) {
        if (!join_path(target, install_state.install_dir, name))
            continue;
        if (copy_file(name, target))
            log_line("copied %s to %s", name, target);
        else
            log_line("%s not copied (error %lu): passed over", name,
                     static_cast<unsigned long>(GetLastError()));
    }
}

void remove_obsolete_files()
{
    char path[PATH_SIZE];
    for (const char *entry : obsolete_files) {
        bool folder = entry[0] == '!';
        if (!join_path(path, install_state.install_dir, folder ? entry + 1 : entry))
            continue;
        int removed = folder ? _rmdir(path) : std::remove(path);
        if (removed == 0)
            log_line("removed obsolete %s %s", folder ? "folder" : "file", path);
    }
}

// A tree copy into a folder of its own source would copy itself over and
// over (each round one level deeper) until the paths grow too long.
bool inside_tree(const char *target, const char *source)
{
    std::size_t length = std::strlen(source);
    while (length > 0 && is_separator(source[length - 1]))
        --length;
    return length > 0 && _strnicmp(target, source, length) == 0 && is_separator(target[length]);
}

} // namespace

// The steps after the last member, in their order.
void complete_installation()
{
    log_line("all members installed: completing the installation");
    if (install_state.previous_install_found)
        retire_earlier_version();
    set_rexx_option();
    if (install_state.copy_configuration)
        carry_configuration_over();
    create_shortcuts(install_state.install_dir, install_state.startmenu_folder);
    log_line("create_shortcuts called: group \"%s\"", install_state.startmenu_folder);
    write_uninstall_entry();
    copy_runtime_files();
    remove_obsolete_files();
}

int copy_tree(const char *source, const char *target)
{
    if (source[0] == '\0' || target[0] == '\0' || _stricmp(source, target) == 0 ||
        inside_tree(target, source))
        return 0;
    if (_access(target, 0) != 0 && _mkdir(target) != 0)
        return 0;
    PxFileFind find;
    std::memset(&find, 0, sizeof(find));
    char from[PATH_SIZE];
    char to[PATH_SIZE];
    // Subfolders first, then the files.
    for (int pass = 0; pass < 2; ++pass) {
        if (!join_path(find.name, source, ALL_ENTRIES))
            return 1;
        for (int found = px_FileFindMgr(PX_FIND_FIRST, &find); found == 0;
             found = px_FileFindMgr(PX_FIND_NEXT, &find)) {
            bool folder = (find.attributes & PX_FILE_DIRECTORY) != 0;
            if (folder != (pass == 0) || (folder && find.name[0] == '.'))
                continue;
            if (!join_path(from, source, find.name) || !join_path(to, target, find.name))
                continue;
            if (folder)
                copy_tree(from, to);
            else
                copy_file(from, to);
        }
        px_FileFindMgr(PX_FIND_END, &find);
    }
    return 1;
}
