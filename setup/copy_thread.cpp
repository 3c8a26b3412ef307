// Copy thread and install transaction.  Entering the copying page (dialog
// 1003) disables the frame's buttons and starts copy_thread, which runs the
// whole installation: the listing of SETUP.FIL through the engine (which
// fills the setup file table), one quiet extraction per member while the
// progress bar advances by bytes, the retry question for a member that
// fails, and after the last member the completion steps: the earlier
// version's uninstall entry and group, the REXX value, the configuration
// carried over, the shortcuts, the uninstall entry, the runtime files and
// the removal of obsolete files.  It hands back to the frame with a posted
// FRAME_SET_DEFAULT.
//
// State: the transaction fields of InstallState (copied_bytes,
// startmenu_folder, the two window handles).  The engine keeps process-wide
// state and is not re-entrant: it is called from this thread only, one call
// at a time.  Every step goes to the setup's step log.
#include "copy_thread.h"

#include <direct.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "assistant.h"
#include "engine.h"
#include "extract/driver.h"
#include "gui/pavx.h"
#include "install.h"
#include "listing.h"
#include "progress_bar.h"
#include "resources.h"
#include "setup_log.h"
#include "shortcuts.h"

namespace
{

const char SETUP_ARCHIVE[] = "SETUP.FIL";
const char ENGINE_NAME[] = "kextra";
const char ALL_ENTRIES[] = "*.*";

const char PRODUCT_VERSION[] = "4.05";
const char DISPLAY_NAME_PREFIX[] = "VOK/Pro ";
const char PUBLISHER[] = "Norvik Innovative Software";
// The maker's home page, on the host of the advertised product's address.
const char MAKER_ADDRESS[] = "http://www.norvik.example/";
const char UNINSTALL_COMMAND_TAIL[] = "setup.exe\" -remove";
const char QUIET_SWITCH[] = "/S";

const char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
const char EARLIER_UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK";
const char STARTMENU_VALUE[] = "UninstallStartmenu";
const char REXX_KEY[] = "Software\\Enterprise Alternatives\\REXX\\ExecOptions";
const char REXX_VALUE[] = "GlobalSCBs";

// The engine's argument vector has this many pointer slots; the ones after
// the arguments are null.
enum : int { ENGINE_VECTOR_SLOTS = 10 };

// Copied from the distribution directory into the installation directory.
const char *const runtime_files[] = {
    "VOLTIMAR.DLL", "PAVXOS2.DLL",  "PAVXWIN.DLL",  "Develop.txt", "Versions.txt",
    "Problems.txt", "Register.txt", "Features.txt", "Readme.txt",  "SETUP.EXE",
};
static_assert(sizeof(runtime_files) / sizeof(runtime_files[0]) == 10, "ten runtime files");

// Left behind by older versions; an entry that begins with '!' names a
// directory, removed when it is empty.
const char *const obsolete_files[] = {
    "log\\dummy.tmp", "upload\\dummy.tmp", "download\\dummy.tmp", "Develop.doc",  "Versions.doc",
    "Problems.doc",   "Isdn.doc",          "Register.doc",        "Features.doc", "Readme.doc",
};
static_assert(sizeof(obsolete_files) / sizeof(obsolete_files[0]) == 10, "ten obsolete files");

// The configuration of an earlier installation: two trees and one file.
const char *const configuration_trees[] = {"OPTIONS", "SCRIPT"};
const char CONFIGURATION_FILE[] = "PHONEBK";

const char *text(int id)
{
    return px_GetText(id, install_state.instance);
}

void set_control_text(HWND window, int id, const char *value)
{
    px_SetWindowText(px_SubWin(window, id), value);
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool ends_with_backslash(const std::string &text)
{
    return !text.empty() && text.back() == '\\';
}

// Calls the engine with copies of strings: one zero-filled block holds them
// all, each in a slot of its own sized to its text, so that no directory or
// member name is cut; the engine may change the copies (it turns '\' into
// '/').  The block is released when the engine returns.
int call_engine(std::initializer_list<const char *> strings)
{
    std::size_t size = 0;
    for (const char *s : strings)
        size += std::strlen(s) + 1;
    std::vector<char> block(size, '\0');
    char *vector[ENGINE_VECTOR_SLOTS] = {nullptr};
    int argc = 0;
    std::size_t offset = 0;
    for (const char *s : strings) {
        if (argc >= ENGINE_VECTOR_SLOTS - 1)
            break; // the last slot stays null
        std::size_t length = std::strlen(s);
        std::memcpy(block.data() + offset, s, length);
        vector[argc++] = block.data() + offset;
        offset += length + 1;
    }
    return engine_main(argc, vector);
}

// --- The member loop -----------------------------------------------------

// Sends the bar its new position and waits until the bar has taken it.
void send_progress(HWND page, uint32_t percent)
{
    log_line("progress bar at %u%%", static_cast<unsigned>(percent));
    SendMessageA(px_SubWin(page, ID_PROGRESS), PB_SET_POS, percent, 0);
}

// Extracts every member the listing recorded, to the table's real end.
// Returns 1 when the user gave up on a member, 0 when all are in place.
// Without a frame (an unattended run) a failed member is not retried: the
// run gives up as the user's "no" does, and no bar is sent anything.
int install_members(HWND frame, HWND page)
{
    const std::size_t count = setup_file_count();
    const uint32_t total = setup_file_table.total_size;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = setup_file_table.member_names[i];
        const uint32_t size = setup_file_table.member_sizes[i];
        int status = install_member(SETUP_ARCHIVE, install_state.install_dir, name.c_str());
        int retries = 0;
        while (status != ST_OK) {
            if (!frame) {
                log_line("member %s (%lu bytes) failed (engine status %d, %d retries): not "
                         "retried in an unattended run",
                         name.c_str(), static_cast<unsigned long>(size), status, retries);
                return 1;
            }
            log_line("member %s failed (engine status %d): asking whether to retry", name.c_str(),
                     status);
            std::string question = format_text(text(TXT_RETRY_QUESTION), name.c_str());
            if (!px_MessageBox(frame, text(TXT_CAPTION), question.c_str(),
                               PX_MB_YESNO | PX_MB_QUESTION)) {
                log_line("member %s: the user chose not to retry", name.c_str());
                return 1;
            }
            log_line("member %s: retrying", name.c_str());
            ++retries;
            status = install_member(SETUP_ARCHIVE, install_state.install_dir, name.c_str());
        }
        log_line("extracted %s (%lu bytes, engine status %d, %d retries)", name.c_str(),
                 static_cast<unsigned long>(size), status, retries);
        install_state.copied_bytes += size;
        if (page)
            send_progress(page, progress_percent(install_state.copied_bytes, total));
    }
    return 0;
}

// --- The completion steps ------------------------------------------------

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
    const std::string command =
        "\"" + dir + (ends_with_backslash(dir) ? "" : "\\") + UNINSTALL_COMMAND_TAIL;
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
    set_string_value(key, "UninstallPath", dir);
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

// The steps after the last member, in their order.  Their failures pass:
// the installation counts as done.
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

// The subtitle says the copying ended; Back and Next only after a success,
// Cancel in any case.  The frame then makes Next its default button.
void hand_back(HWND frame, int failed)
{
    set_control_text(frame, ID_SUBTITLE, text(TXT_COPY_COMPLETE));
    if (!failed) {
        px_EnableControl(frame, ID_BACK, 1);
        px_EnableControl(frame, ID_NEXT, 1);
    }
    px_EnableControl(frame, ID_CANCEL, 1);
    px_PostMsg(frame, FRAME_SET_DEFAULT, ID_NEXT, 0);
}

// An unattended run (no frame) shows nothing; its status tells.
void report_failure(HWND frame)
{
    log_line("installation aborted");
    if (frame)
        px_MessageBox(frame, text(TXT_CAPTION), text(TXT_INSTALL_FAILED), PX_MB_ERROR);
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

// 1 when path ends with one of the configuration files that extraction
// keeps (letter case ignored), as the engine decides it.
bool preserved_path(const std::string &path)
{
    for (const char *name : preserved_files) {
        std::size_t length = std::strlen(name);
        if (length <= path.size() && _stricmp(path.c_str() + path.size() - length, name) == 0)
            return true;
    }
    return false;
}

// A member extracted with the read-only attribute leaves a file that a later
// extraction cannot open: installing again over an installation (or going
// back from page 1004) would fail on it however often the user retried.  The
// file about to be replaced loses that attribute; the extraction then sets
// the member's attributes again.  A kept configuration file is left as it
// is.
void release_read_only(const char *directory, const char *member)
{
    std::string path = directory;
    if (!path.empty() && !is_separator(path.back()))
        path += '\\';
    path += member;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) || preserved_path(path))
        return;
    if (SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        log_line("cleared the read-only attribute of %s to replace it", path.c_str());
}

// The engine takes the member name as a pattern and turns every '\' of its
// arguments into '/'.  A name holding a '[' (which opens a set) or a '\'
// would then not select itself, and the engine reports a pattern that
// selects nothing with status 0: the member would be missing although it
// counted as installed.  Each such character is passed as '?', which
// matches it (and at most members that differ from the name only there,
// which are extracted once more).  '*' and '?' match themselves already.
std::string member_pattern(const char *member)
{
    std::string pattern = member;
    for (char &c : pattern)
        if (c == '[' || c == '\\')
            c = '?';
    return pattern;
}

} // namespace

void copying_page(int event, HWND frame, HWND page)
{
    if (event != PAGE_ENTER)
        return;
    set_control_text(frame, ID_TITLE, text(TXT_COPYING_TITLE));
    set_control_text(frame, ID_SUBTITLE, text(TXT_COPYING_SUBTITLE));
    set_control_text(page, ID_LINE_1, "");
    install_state.copy_page_window = page;
    install_state.copy_frame_window = frame;
    px_EnableControl(frame, ID_BACK, 0);
    px_EnableControl(frame, ID_NEXT, 0);
    px_EnableControl(frame, ID_CANCEL, 0);
    if (!px_CreateThread(copy_thread, nullptr)) {
        // Without its thread the page would wait for ever with every button
        // disabled: the user is told and may cancel.
        log_line("the copy thread could not be started");
        report_failure(frame);
        hand_back(frame, 1);
    }
}

void copy_thread(void *argument)
{
    (void)argument;
    uint32_t record[2] = {0, 0};
    px_InitWinThread(record, 0, 0);
    int failed = install_transaction(install_state.copy_frame_window,
                                     install_state.copy_page_window) != TRANSACTION_DONE;
    hand_back(install_state.copy_frame_window, failed);
    px_CleanupWinThread(record);
}

int install_transaction(HWND frame, HWND page)
{
    install_state.copied_bytes = 0;
    int failed = TRANSACTION_DONE;
    log_line("installation into \"%s\" started", install_state.install_dir);
    if (install_state.install_dir[0] == '\0') {
        // An empty directory would put the files, the runtime files and the
        // uninstall entry into the current drive's root.
        log_line("no installation directory was given");
        failed = TRANSACTION_LISTING_FAILED;
    } else if (list_archive(SETUP_ARCHIVE) != ST_OK) {
        failed = TRANSACTION_LISTING_FAILED;
    }
    if (!failed && install_members(frame, page))
        failed = TRANSACTION_MEMBER_FAILED;
    if (failed)
        report_failure(frame);
    else
        complete_installation();
    // Logged before the copy thread's hand back: once the buttons are
    // enabled the user may start the next transaction at once.
    log_line("installation %s", failed ? "failed" : "finished");
    return failed;
}

int list_archive(const char *archive)
{
    // The table keeps what an earlier listing left behind it; a transaction
    // run again starts from an empty one, so it installs only this listing.
    setup_file_table = SetupFileTable{};
    int status = call_engine({ENGINE_NAME, "-v", archive});
    log_line("listed %s: engine status %d, %lu members, %lu bytes", archive, status,
             static_cast<unsigned long>(setup_file_count()),
             static_cast<unsigned long>(setup_file_table.total_size));
    return status;
}

int install_member(const char *archive, const char *directory, const char *member)
{
    if (_access(directory, 0) != 0) {
        // Each ancestor in turn, at every separator except the one after a
        // drive letter and colon; the engine makes the last component.
        std::string path = directory;
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (!is_separator(path[i]) || i == 2)
                continue;
            const char separator = path[i];
            path[i] = '\0';
            if (_mkdir(path.c_str()) == 0)
                log_line("created folder %s", path.c_str());
            path[i] = separator;
        }
    }
    release_read_only(directory, member);
    std::string pattern = member_pattern(member);
    return call_engine({ENGINE_NAME, "-qq", archive, pattern.c_str(), "-d", directory});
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

uint32_t progress_percent(uint32_t copied, uint32_t total)
{
    if (total == 0)
        return 100;
    uint64_t percent = static_cast<uint64_t>(copied) * 100 / total;
    return percent > 100 ? 100 : static_cast<uint32_t>(percent);
}
