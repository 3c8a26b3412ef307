// The removal: of the installed copy that the product's uninstall entry
// names, it deletes the plain files of the installation directory except
// the user's configuration files (is_preserved_name, the engine's rule),
// clearing the read-only attribute that a copy from a CD-ROM may carry,
// and empties and removes the "order" subfolder.  A file it cannot delete
// (in use) is named to the listener, and the entry, the Start-menu group
// and the installed setup program stay for a second run.  When everything
// is gone it removes the group, deletes the installed setup program (or,
// when that is the running program, marks it for deletion at the next
// start: no copy of it is started from a folder that others can write to),
// removes the installation directory when nothing of the user's is left in
// it, tells the listener and deletes the entry.  It acts on no folder that
// the installer would refuse as an installation directory
// (check_install_directory_here).  State: the record uninstall_entry,
// filled from the registry.  Called on the main thread by the uninstall
// with questions and by the unattended runner.
#include "removal/removal.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine_door.h"
#include "gui/pavx.h"
#include "install.h"
#include "preflight.h"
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

// A recorded path that the installer's length rule refuses may still be
// an installation made by an older version, which took any directory that
// fit.  It is acted on only when, with "." and ".." resolved, it is still a
// full path too long to be a drive root or a folder of the system, without
// a character that Windows forbids.
bool long_installation_path(const char *path)
{
    if (std::strpbrk(path, "<>\"|?*"))
        return false;
    bool drive = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    bool network = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    if (!drive && !network)
        return false;
    char full[PATH_SIZE];
    DWORD length = GetFullPathNameA(path, PATH_SIZE, full, nullptr);
    if (length == 0 || length >= PATH_SIZE)
        return false;
    return length + 1 + LONGEST_INSTALLED_NAME >= PATH_SIZE;
}

// True when path cannot be a folder of this product: every folder that the
// installer refuses as an installation directory (not a full path, a drive
// root, the Windows, system, program-files or Start-menu Programs folder
// itself, a name Windows does not allow), except an older version's long
// path.  Every file in such a folder would be deleted.
bool refused_folder(const char *path)
{
    DirectoryProblem problem = check_install_directory_here(path);
    if (problem == DIRECTORY_USABLE)
        return false;
    return problem != DIRECTORY_TOO_LONG || !long_installation_path(path);
}

bool same_file(const char *path, const char *other)
{
    char form[PATH_SIZE];
    char other_form[PATH_SIZE];
    DWORD length = GetFullPathNameA(path, PATH_SIZE, form, nullptr);
    DWORD other_length = GetFullPathNameA(other, PATH_SIZE, other_form, nullptr);
    if (length == 0 || length >= PATH_SIZE || other_length == 0 || other_length >= PATH_SIZE)
        return false;
    char long_form[PATH_SIZE];
    length = GetLongPathNameA(form, long_form, PATH_SIZE);
    if (length > 0 && length < PATH_SIZE)
        std::memcpy(form, long_form, length + 1);
    length = GetLongPathNameA(other_form, long_form, PATH_SIZE);
    if (length > 0 && length < PATH_SIZE)
        std::memcpy(other_form, long_form, length + 1);
    return _stricmp(form, other_form) == 0;
}

// The paths the removal could not delete, for the listener ("\r\n"
// between them).
struct LeftFiles {
    std::string paths;
    bool any() const { return !paths.empty(); }
    void add(const char *path)
    {
        if (!paths.empty())
            paths += "\r\n";
        paths += path;
    }
};

// Deletes one installed file, first clearing the read-only attribute that a
// copy from a read-only medium carries (put back when the file stays).  A
// file that is already gone counts as deleted.
bool delete_installed_file(const char *path, LeftFiles &left)
{
    DWORD attributes = GetFileAttributesA(path);
    bool cleared = false;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        cleared = SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
        if (cleared)
            log_line("cleared the read-only attribute of %s", path);
    }
    if (DeleteFileA(path)) {
        log_line("deleted %s", path);
        return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
        return true;
    if (cleared)
        SetFileAttributesA(path, attributes);
    log_line("could not be removed: %s (error %lu)", path, static_cast<unsigned long>(error));
    left.add(path);
    return false;
}

// Deletes the plain files of a folder; subfolders are not entered.  With
// keep_preserved, the user's configuration files stay; skip (may be
// nullptr) names a file left for later.
void delete_plain_files(const char *dir, bool keep_preserved, const char *skip, LeftFiles &left)
{
    PxFileFind find;
    std::memset(&find, 0, sizeof(find));
    if (!join_path(find.name, dir, ALL_ENTRIES))
        return;
    for (int found = px_FileFindMgr(PX_FIND_FIRST, &find); found == 0;
         found = px_FileFindMgr(PX_FIND_NEXT, &find)) {
        if (find.attributes & PX_FILE_DIRECTORY)
            continue;
        if (keep_preserved && is_preserved_name(find.name)) {
            log_line("kept the configuration file %s", find.name);
            continue;
        }
        if (skip && _stricmp(find.name, skip) == 0)
            continue;
        char path[PATH_SIZE];
        if (join_path(path, dir, find.name))
            delete_installed_file(path, left);
    }
    px_FileFindMgr(PX_FIND_END, &find);
}

// Empties a folder of its plain files and removes it when nothing else is
// in it.
void clear_logged(const char *dir, LeftFiles &left)
{
    delete_plain_files(dir, false, nullptr, left);
    if (RemoveDirectoryA(dir))
        log_line("emptied and removed the folder %s", dir);
    else
        log_line("emptied the folder %s; it stays (not empty or not there)", dir);
}

// True when dir holds nothing but, with skip, the file of that name.
bool holds_nothing_but(const char *dir, const char *skip)
{
    PxFileFind find;
    std::memset(&find, 0, sizeof(find));
    if (!join_path(find.name, dir, ALL_ENTRIES))
        return false;
    bool empty = true;
    for (int found = px_FileFindMgr(PX_FIND_FIRST, &find); found == 0 && empty;
         found = px_FileFindMgr(PX_FIND_NEXT, &find)) {
        if (std::strcmp(find.name, ".") == 0 || std::strcmp(find.name, "..") == 0)
            continue;
        empty = skip && _stricmp(find.name, skip) == 0;
    }
    px_FileFindMgr(PX_FIND_END, &find);
    return empty;
}

bool delete_at_next_start(const char *path)
{
    if (MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        log_line("marked %s for deletion at the next start", path);
        return true;
    }
    DWORD error = GetLastError();
    log_line("could not mark %s for deletion at the next start (error %lu)", path,
             static_cast<unsigned long>(error));
    SetLastError(error);
    return false;
}

// The installed setup program goes last, once everything else is gone, so
// that the registered uninstall command works until then.  The running
// program cannot delete its own file: it is marked for deletion at the next
// start (a copy started from the temporary folder, which the user can
// write to, could be swapped before it runs with the uninstall's rights).
// Returns whether the file is marked rather than deleted.
bool remove_setup_program(const char *dir, LeftFiles &left)
{
    char path[PATH_SIZE];
    if (!join_path(path, dir, UNINSTALL_PROGRAM) ||
        GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    char running[PATH_SIZE];
    DWORD length = GetModuleFileNameA(nullptr, running, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE || !same_file(path, running)) {
        delete_installed_file(path, left);
        return false;
    }
    DWORD attributes = GetFileAttributesA(path);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (delete_at_next_start(path))
        return true;
    log_line("could not be removed: %s (error %lu)", path,
             static_cast<unsigned long>(GetLastError()));
    left.add(path);
    return false;
}

// The installation directory goes when nothing of the user's is left in
// it; with the setup program marked, it is marked after it.
void remove_install_dir(const char *dir, bool setup_marked)
{
    if (GetFileAttributesA(dir) == INVALID_FILE_ATTRIBUTES) {
        log_line("the folder %s is gone", dir);
        return;
    }
    if (!holds_nothing_but(dir, setup_marked ? UNINSTALL_PROGRAM : nullptr)) {
        log_line("the folder %s stays: it holds the user's files", dir);
        return;
    }
    if (!setup_marked && RemoveDirectoryA(dir)) {
        log_line("removed the folder %s", dir);
        return;
    }
    delete_at_next_start(dir);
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
    if (uninstall_entry.path_state == VALUE_TOO_LONG || refused_folder(dir)) {
        log_line("refused the recorded installation path \"%s\"; nothing removed", dir);
        listener.refused(dir);
        return REMOVAL_REFUSED;
    }

    log_line("removing VOK from %s", dir);
    LeftFiles left;
    delete_plain_files(dir, true, UNINSTALL_PROGRAM, left);
    char order[PATH_SIZE];
    if (join_path(order, dir, ORDER_FOLDER))
        clear_logged(order, left);
    const char *group = uninstall_entry.startmenu_folder;
    if (!left.any() && group[0]) {
        if (refused_folder(group))
            log_line("left the recorded Start-menu group \"%s\" alone: it is not a group "
                     "folder of this product",
                     group);
        else
            clear_logged(group, left);
    }
    bool setup_marked = !left.any() && remove_setup_program(dir, left);
    if (left.any()) {
        log_line("VOK was not removed completely; the uninstall entry, the group and %s stay",
                 UNINSTALL_PROGRAM);
        listener.incomplete(dir, left.paths.c_str());
        return REMOVAL_INCOMPLETE;
    }
    remove_install_dir(dir, setup_marked);
    listener.removed(dir);
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, UNINSTALL_KEY) == ERROR_SUCCESS)
        log_line("deleted the key HKLM\\%s", UNINSTALL_KEY);
    else
        log_line("could not delete the key HKLM\\%s", UNINSTALL_KEY);
    return REMOVAL_DONE;
}
