// The completion steps of the install transaction: the registry writes,
// the tree copy of an earlier configuration, the shortcuts, the runtime
// files and the obsolete files.  State: the fields install_dir,
// previous_home_path, previous_install_found, copy_configuration and
// startmenu_folder of InstallState.  Every step goes to the step log.
#include "transaction/completion.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine_door.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "transaction/journal.h"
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

// The key that the values being written go into, kept open from the first
// of them that made it to the end of the uninstall entry: each further
// value then costs a read for the journal and a write, instead of looking
// at every level of the key and opening it twice.
struct HeldKey {
    bool hold; // the values being written keep their key open
    HKEY root;
    std::string path;
    HKEY handle;
};
HeldKey held_key = {false, nullptr, std::string(), nullptr};

void let_go_of_key()
{
    if (held_key.handle)
        RegCloseKey(held_key.handle);
    held_key = {false, nullptr, std::string(), nullptr};
}

// Writes one value of key below root (made when absent), recorded in the
// journal first.  False when it could not be written.
bool write_value(HKEY root, const char *key, const char *name, DWORD type, const BYTE *data,
                 DWORD size)
{
    if (held_key.handle && held_key.root == root && held_key.path == key) {
        journal_registry_value_in(held_key.handle, root, key, name);
        return RegSetValueExA(held_key.handle, name, 0, type, data, size) == ERROR_SUCCESS;
    }
    journal_registry_value(root, key, name);
    HKEY opened = nullptr;
    LONG status = RegCreateKeyA(root, key, &opened);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExA(opened, name, 0, type, data, size);
        if (held_key.hold && !held_key.handle) {
            held_key.root = root;
            held_key.path = key;
            held_key.handle = opened;
        } else {
            RegCloseKey(opened);
        }
    }
    return status == ERROR_SUCCESS;
}

bool set_string_value(const char *name, const std::string &data)
{
    // Stored with the terminating NUL: the data length is the text's plus 1.
    bool written = write_value(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, name, REG_SZ,
                               reinterpret_cast<const BYTE *>(data.c_str()),
                               static_cast<DWORD>(data.size() + 1));
    if (written)
        log_line("registry value %s = \"%s\" (REG_SZ)", name, data.c_str());
    else
        log_line("registry value %s not written (error %lu): failed", name,
                 static_cast<unsigned long>(GetLastError()));
    return written;
}

bool set_number_value(const char *name, DWORD number)
{
    bool written = write_value(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, name, REG_DWORD,
                               reinterpret_cast<const BYTE *>(&number), sizeof(number));
    if (written)
        log_line("registry value %s = %lu (REG_DWORD)", name, static_cast<unsigned long>(number));
    else
        log_line("registry value %s not written (error %lu): failed", name,
                 static_cast<unsigned long>(GetLastError()));
    return written;
}

// An earlier version's uninstall entry names its Start-menu group: the group
// is emptied and removed, then the entry is deleted (both recorded, so a
// rollback brings them back).
void retire_earlier_version()
{
    char group[PATH_SIZE];
    std::memset(group, 0, sizeof(group));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, EARLIER_UNINSTALL_KEY, 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        // One byte is kept back: a stored value need not end with a NUL.
        DWORD size = sizeof(group) - 1;
        if (RegQueryValueExA(key, STARTMENU_VALUE, nullptr, nullptr,
                             reinterpret_cast<BYTE *>(group), &size) != ERROR_SUCCESS)
            std::memset(group, 0, sizeof(group));
        RegCloseKey(key);
    }
    if (group[0] != '\0') {
        log_line("clearing the earlier version's group %s", group);
        journal_folder_files(group);
        clear_folder(group);
    }
    journal_registry_key(HKEY_LOCAL_MACHINE, EARLIER_UNINSTALL_KEY);
    LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, EARLIER_UNINSTALL_KEY);
    log_line("earlier uninstall entry HKLM\\%s %s", EARLIER_UNINSTALL_KEY,
             status == ERROR_SUCCESS ? "deleted" : "not deleted");
}

bool set_rexx_option()
{
    DWORD zero = 0;
    bool written = write_value(HKEY_CURRENT_USER, REXX_KEY, REXX_VALUE, REG_DWORD,
                               reinterpret_cast<const BYTE *>(&zero), sizeof(zero));
    log_line("registry value HKCU\\%s\\%s = 0 (REG_DWORD)%s", REXX_KEY, REXX_VALUE,
             written ? "" : ": not written: failed");
    return written;
}

// A copy recorded in the journal: what it replaces is moved aside first.
int journaled_copy(const char *source, const char *target)
{
    if (!journal_set_aside(target))
        return 0;
    return copy_file(source, target);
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
        int copied = journaled_copy(source, target);
        log_line("configuration file %s copied to %s: %s", source, target,
                 copied ? "done" : "not copied");
    }
}

// The group's folder as create_shortcuts makes it, so that its files can
// be recorded before they change; empty when the Programs folder is unknown.
std::string group_folder()
{
    char programs[PATH_SIZE];
    if (!query_known_folder(KNOWN_FOLDER_PROGRAMS, programs))
        return "";
    return std::string(programs) + format_text(text(TXT_GROUP_NAME), "");
}

// The size of a file of the distribution, 0 when it is missing.
uint64_t file_size(const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// What the installation puts on the disk, in KiB rounded up: the members
// and the runtime files that the distribution holds.
DWORD estimated_size()
{
    uint64_t bytes = listed_total_size();
    char source[PATH_SIZE];
    for (const char *name : runtime_files)
        if (distribution_path(source, name))
            bytes += file_size(source);
    return static_cast<DWORD>((bytes + 1023) / 1024);
}

bool write_uninstall_entry()
{
    const std::string dir = install_state.install_dir;
    const std::string folder = dir + (ends_with_backslash(dir) ? "" : "\\");
    const std::string command = "\"" + folder + UNINSTALL_PROGRAM + "\" " + REMOVE_SWITCH;
    log_line("writing the uninstall entry HKLM\\%s", UNINSTALL_KEY);
    held_key.hold = true;
    bool written =
        set_string_value("DisplayName", std::string(DISPLAY_NAME_PREFIX) + PRODUCT_VERSION) &&
        set_string_value("DisplayVersion", PRODUCT_VERSION) &&
        set_string_value("Publisher", PUBLISHER) &&
        set_string_value("URLInfoAbout", MAKER_ADDRESS) &&
        set_string_value("Version", PRODUCT_VERSION) &&
        set_string_value("UninstallString", command) && set_string_value(PATH_VALUE, dir) &&
        set_string_value(STARTMENU_VALUE, install_state.startmenu_folder) &&
        // The command of a removal without questions, for the
        // system's software list and deployment tools.
        set_string_value("QuietUninstallString", command + " " + QUIET_SWITCH) &&
        // What the system's software list shows and deployment
        // tools read.
        set_string_value("InstallLocation", dir) &&
        set_string_value("DisplayIcon", folder + PROGRAM_FILE) &&
        set_number_value("EstimatedSize", estimated_size()) && set_number_value("NoModify", 1) &&
        set_number_value("NoRepair", 1);
    let_go_of_key();
    return written;
}

// The same bytes in both files.
bool same_content(const char *first, const char *second)
{
    FILE *a = std::fopen(first, "rb");
    FILE *b = std::fopen(second, "rb");
    bool same = a && b;
    char block_a[4096];
    char block_b[4096];
    while (same) {
        std::size_t n = std::fread(block_a, 1, sizeof(block_a), a);
        std::size_t m = std::fread(block_b, 1, sizeof(block_b), b);
        same = n == m && std::memcmp(block_a, block_b, n) == 0;
        if (n == 0)
            break;
    }
    if (a)
        std::fclose(a);
    if (b)
        std::fclose(b);
    return same;
}

// The sources come from the distribution directory.  A file the
// distribution lacks is passed over; one it holds that cannot be copied
// fails the installation, and so does a copy of the setup program that
// differs from it (the uninstall command runs that copy).  No copy keeps
// the read-only attribute a CD-ROM gives.
bool copy_runtime_files()
{
    char source[PATH_SIZE];
    char target[PATH_SIZE];
    for (const char *name : runtime_files) {
        if (!join_path(target, install_state.install_dir, name) || !distribution_path(source, name))
            continue;
        if (GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                log_line("%s not copied (error %lu): passed over", name,
                         static_cast<unsigned long>(error));
                continue;
            }
        }
        if (!journaled_copy(source, target)) {
            log_line("%s not copied (error %lu): failed", name,
                     static_cast<unsigned long>(GetLastError()));
            return false;
        }
        DWORD attributes = GetFileAttributesA(target);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(target, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        if (_stricmp(name, UNINSTALL_PROGRAM) == 0 &&
            (file_size(source) != file_size(target) || !same_content(source, target))) {
            log_line("%s not copied (error %lu): failed: the copy %s differs from it", name,
                     static_cast<unsigned long>(ERROR_WRITE_FAULT), target);
            return false;
        }
        log_line("copied %s to %s", name, target);
    }
    return true;
}

} // namespace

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

namespace
{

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

// The steps after the last member, in their order, up to the first that
// fails.
bool complete_installation()
{
    log_line("all members installed: completing the installation");
    if (install_state.previous_install_found)
        retire_earlier_version();
    if (!set_rexx_option())
        return false;
    if (install_state.copy_configuration)
        carry_configuration_over();
    journal_folder_files(group_folder().c_str());
    bool linked = create_shortcuts(install_state.install_dir, install_state.startmenu_folder);
    log_line("create_shortcuts called: group \"%s\"", install_state.startmenu_folder);
    if (!linked) {
        log_line("the Start-menu group is not complete: failed");
        return false;
    }
    return write_uninstall_entry() && copy_runtime_files();
}

int copy_tree(const char *source, const char *target)
{
    if (source[0] == '\0' || target[0] == '\0' || _stricmp(source, target) == 0 ||
        inside_tree(target, source))
        return 0;
    if (_access(target, 0) != 0) {
        if (_mkdir(target) != 0)
            return 0;
        journal_folder_made(target);
    }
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
                journaled_copy(from, to);
        }
        px_FileFindMgr(PX_FIND_END, &find);
    }
    return 1;
}
