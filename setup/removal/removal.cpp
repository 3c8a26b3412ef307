// The removal: of the installed copy that the product's uninstall entry
// names, it deletes the plain files of the installation directory except
// the user's configuration files (is_preserved_name, the engine's rule),
// empties and removes the "order" subfolder and the Start-menu group, tells
// the listener, and deletes the entry.  It acts on no folder unless the
// entry holds a full installation path that is not a drive root or a folder
// of the system.  State: the record uninstall_entry, filled from the
// registry.  Called on the main thread by the uninstall with questions and
// by the unattended runner.
#include "removal/removal.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_door.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "setup_log.h"

namespace
{

const char ALL_ENTRIES[] = "*.*";

// What the uninstall entry yields for one of its values.
enum ValueState { VALUE_ABSENT, VALUE_READ, VALUE_TOO_LONG };

// The uninstall entry as read; a value that is absent, not a text or too
// long for a path buffer is left empty.
struct UninstallEntry {
    char startmenu_folder[PATH_SIZE];
    char install_path[PATH_SIZE];
    ValueState path_state;
};
UninstallEntry uninstall_entry;

// Environment variables that name folders of the system, beside the
// registry's program-files folder (a 32-bit program on a 64-bit system sees
// only one of the two program-files folders there).
const char *const system_folder_variables[] = {
    "SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
};

ValueState read_value(HKEY key, const char *name, char *out)
{
    out[0] = '\0';
    // One byte is kept back for the terminating NUL: a stored text need not
    // end with one.
    DWORD size = PATH_SIZE - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(out), &size);
    if (status == ERROR_MORE_DATA) {
        out[0] = '\0';
        return VALUE_TOO_LONG;
    }
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = '\0';
        return VALUE_ABSENT;
    }
    out[size] = '\0';
    return out[0] ? VALUE_READ : VALUE_ABSENT;
}

// Opens the entry only to read it: a missing entry is not created.
void read_uninstall_entry()
{
    std::memset(&uninstall_entry, 0, sizeof(uninstall_entry));
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        log_line("no uninstall entry HKLM\\%s", UNINSTALL_KEY);
        return;
    }
    read_value(key, STARTMENU_VALUE, uninstall_entry.startmenu_folder);
    uninstall_entry.path_state = read_value(key, PATH_VALUE, uninstall_entry.install_path);
    RegCloseKey(key);
    log_line("uninstall entry: %s \"%s\", %s \"%s\"", PATH_VALUE, uninstall_entry.install_path,
             STARTMENU_VALUE, uninstall_entry.startmenu_folder);
}

// A path that names one folder whatever the current directory and drive:
// a drive letter, a colon and a separator, or a network path.
bool fully_qualified(const char *path)
{
    bool separator_2 = path[0] && path[1] && (path[2] == '\\' || path[2] == '/');
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && separator_2)
        return true;
    return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The comparable form of a folder: full, with long names where the folder
// exists, without a final backslash ("C:" for the root of C:).  Empty when
// it cannot be formed.
void comparable_form(const char *path, char *out)
{
    out[0] = '\0';
    char full[PATH_SIZE];
    DWORD length = GetFullPathNameA(path, PATH_SIZE, full, nullptr);
    if (length == 0 || length >= PATH_SIZE)
        return;
    char long_form[PATH_SIZE];
    length = GetLongPathNameA(full, long_form, PATH_SIZE);
    const char *chosen = length > 0 && length < PATH_SIZE ? long_form : full;
    std::size_t size = std::strlen(chosen);
    while (size > 0 && chosen[size - 1] == '\\')
        --size;
    std::memcpy(out, chosen, size);
    out[size] = '\0';
}

bool is_root(const char *form)
{
    std::size_t length = std::strlen(form);
    if (length <= 2)
        return true; // "C:", or nothing left of "\\"
    if (form[0] == '\\' && form[1] == '\\') {
        // \\server\share is the root of a share.
        int separators = 0;
        for (const char *at = form + 2; *at; ++at)
            separators += *at == '\\';
        return separators <= 1;
    }
    return false;
}

bool same_folder(const char *form, const char *other)
{
    if (!other || !other[0])
        return false;
    char other_form[PATH_SIZE];
    comparable_form(other, other_form);
    return other_form[0] && _stricmp(form, other_form) == 0;
}

// True when path cannot be a folder of this product: not a full path, a
// drive root, or the Windows, system or program-files folder itself (and,
// with also_programs, the Start menu's Programs folder itself).  Every file
// in such a folder would be deleted.
bool protected_folder(const char *path, bool also_programs)
{
    if (!fully_qualified(path))
        return true;
    char form[PATH_SIZE];
    comparable_form(path, form);
    if (!form[0] || is_root(form))
        return true;
    char folder[PATH_SIZE];
    if (GetWindowsDirectoryA(folder, PATH_SIZE) && same_folder(form, folder))
        return true;
    if (GetSystemDirectoryA(folder, PATH_SIZE) && same_folder(form, folder))
        return true;
    if (query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, folder) && same_folder(form, folder))
        return true;
    if (also_programs && query_known_folder(KNOWN_FOLDER_PROGRAMS, folder) &&
        same_folder(form, folder))
        return true;
    for (const char *variable : system_folder_variables) {
        DWORD length = GetEnvironmentVariableA(variable, folder, PATH_SIZE);
        if (length > 0 && length < PATH_SIZE && same_folder(form, folder))
            return true;
    }
    return false;
}

// Deletes the plain files of the installation directory except the
// preserved ones; subfolders are not entered.
void delete_program_files(const char *dir)
{
    PxFileFind find;
    std::memset(&find, 0, sizeof(find));
    if (!join_path(find.name, dir, ALL_ENTRIES))
        return;
    for (int found = px_FileFindMgr(PX_FIND_FIRST, &find); found == 0;
         found = px_FileFindMgr(PX_FIND_NEXT, &find)) {
        if (find.attributes & PX_FILE_DIRECTORY)
            continue;
        if (is_preserved_name(find.name)) {
            log_line("kept the configuration file %s", find.name);
            continue;
        }
        char path[PATH_SIZE];
        if (!join_path(path, dir, find.name))
            continue;
        if (std::remove(path) == 0)
            log_line("deleted %s", path);
        else
            log_line("could not delete %s", path);
    }
    px_FileFindMgr(PX_FIND_END, &find);
}

void clear_logged(const char *dir)
{
    if (clear_folder(dir))
        log_line("emptied and removed the folder %s", dir);
    else
        log_line("emptied the folder %s; it stays (not empty or not there)", dir);
}

} // namespace

int remove_installation(RemovalListener &listener)
{
    read_uninstall_entry();
    const char *dir = uninstall_entry.install_path;
    if (uninstall_entry.path_state == VALUE_ABSENT) {
        // A second run, or a system where the product was never installed:
        // with no path every folder named below would be a guess.
        log_line("no installation path recorded; nothing removed");
        listener.nothing_found();
        return REMOVAL_NOTHING_FOUND;
    }
    if (uninstall_entry.path_state == VALUE_TOO_LONG || protected_folder(dir, false)) {
        log_line("refused the recorded installation path \"%s\"; nothing removed", dir);
        listener.refused(dir);
        return REMOVAL_REFUSED;
    }

    log_line("removing VOK from %s", dir);
    delete_program_files(dir);
    char order[PATH_SIZE];
    if (join_path(order, dir, ORDER_FOLDER))
        clear_logged(order);
    const char *group = uninstall_entry.startmenu_folder;
    if (group[0]) {
        if (protected_folder(group, true))
            log_line("left the recorded Start-menu group \"%s\" alone: it is not a group "
                     "folder of this product",
                     group);
        else
            clear_logged(group);
    }
    listener.removed(dir);
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, UNINSTALL_KEY) == ERROR_SUCCESS)
        log_line("deleted the key HKLM\\%s", UNINSTALL_KEY);
    else
        log_line("could not delete the key HKLM\\%s", UNINSTALL_KEY);
    return REMOVAL_DONE;
}
