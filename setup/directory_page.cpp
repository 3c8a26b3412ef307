// Install-directory page (dialog 1002).  On entry it proposes the directory
// of an earlier installation (the profile's "HomePath") or the program-files
// folder followed by "Vok"; the "..." button opens the shell's folder dialog
// on the typed directory.  On Next it stores the typed directory in
// InstallState, notes whether the product is already there and otherwise
// asks whether the earlier installation's configuration is to be copied.
// State: the folder dialog's last choice (DirectoryPageState) and the
// fields install_dir, previous_home_path, previous_install_found and
// copy_configuration of InstallState.  Called by the assistant's page
// events and by page_procedure for the browse button.
#include "directory_page.h"

#include <io.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "assistant.h"
#include "command_line.h"
#include "gui/pavx.h"
#include "install.h"
#include "resources.h"
#include "setup_log.h"

namespace
{

// Profile entry of an earlier installation; the section name ends with a
// blank.
const char HOME_SECTION[] = "Telmarin ";
const char HOME_KEY[] = "HomePath";

// Used when the program-files folder cannot be read from the registry.
const char FALLBACK_INSTALL_DIR[] = "C:\\Programme\\Vok";
const char INSTALL_SUBFOLDER[] = "Vok";

// Files that only an installation of the product holds.
const char *const marker_files[] = {"VOK.EXE", "PHONEBK"};

// The folder dialog: only file-system folders, the resizable dialog.
const UINT BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
static_assert(BROWSE_FLAGS == 0x41, "the folder dialog's flags");

struct DirectoryPageState {
    char browse_result[PATH_SIZE]; // the folder last chosen in the folder dialog
};
DirectoryPageState directory_page_state;

const char *text(int id)
{
    return px_GetText(id, install_state.instance);
}

void set_control_text(HWND window, int id, const char *value)
{
    px_SetWindowText(px_SubWin(window, id), value);
}

bool is_file(const char *path)
{
    return _access(path, 0) == 0;
}

// True when dir holds one of the marker files.  A marker whose path would
// not fit a path buffer cannot be there.
bool holds_installation(const char *dir)
{
    for (const char *marker : marker_files) {
        char path[PATH_SIZE];
        if (join_path(path, dir, marker) && is_file(path))
            return true;
    }
    return false;
}

void page_enter(HWND frame, HWND page)
{
    set_control_text(frame, ID_TITLE, text(TXT_DIRECTORY_TITLE));
    set_control_text(frame, ID_SUBTITLE, text(TXT_DIRECTORY_SUBTITLE));
    set_control_text(page, ID_LINE_1, text(TXT_DIRECTORY_LINE));

    // The field takes no more than a path buffer holds, so the directory
    // read on Next is the one typed, never a cut one.
    HWND field = px_SubWin(page, ID_DIRECTORY);
    px_SendMsg(field, EM_LIMITTEXT, PATH_SIZE - 1, 0);

    char proposal[PATH_SIZE];
    propose_install_dir(proposal);
    px_SetWindowText(field, proposal);
}

// Asks whether the configuration of the earlier installation in home is to
// be copied into the new directory; true for yes.  The question is built in
// a string that grows with the path instead of a fixed buffer: it needs
// about 370 bytes with a directory of 259 characters and can be neither
// overrun nor cut.
bool ask_copy_configuration(HWND frame, const char *home)
{
    std::string question = format_text(text(TXT_COPY_CONFIGURATION), home);
    return px_MessageBox(frame, text(TXT_CAPTION), question.c_str(),
                         PX_MB_YESNO | PX_MB_QUESTION) != 0;
}

void page_leave(HWND frame, HWND page)
{
    char typed[PATH_SIZE];
    std::memset(typed, 0, sizeof(typed));
    px_QueryWindowText(px_SubWin(page, ID_DIRECTORY), sizeof(typed), typed);
    std::memcpy(install_state.install_dir, typed, sizeof(typed));
    log_line("Installation directory: %s", typed);
    detect_installation(frame);
}

} // namespace

void propose_install_dir(char *out)
{
    // A value longer than 259 characters is refused by the profile read and
    // counts as none.
    char home[PATH_SIZE];
    std::memset(home, 0, sizeof(home));
    uint32_t size = sizeof(home);
    if (px_IniMgr(PX_INI_READ_STRING, nullptr, HOME_SECTION, HOME_KEY, home, &size) &&
        home[0] != '\0') {
        std::memcpy(install_state.previous_home_path, home, sizeof(home));
        std::memcpy(out, home, sizeof(home));
        log_line("Earlier installation named by the profile: %s", home);
    } else {
        default_install_dir(out);
    }
    // /D= on the command line comes first; the profile is read all the same,
    // for the earlier installation's configuration.
    if (setup_switches.directory_given)
        std::memcpy(out, setup_switches.directory, sizeof(setup_switches.directory));
}

void detect_installation(HWND frame)
{
    const char *typed = install_state.install_dir;
    if (typed[0] == '\0')
        return;

    const char *home = install_state.previous_home_path;
    if (holds_installation(typed)) {
        install_state.previous_install_found = 1;
        install_state.copy_configuration = 0;
        log_line("VOK is already installed in %s: its files are updated in place", typed);
    } else if (home[0] != '\0' && is_file(home) && _stricmp(home, typed) != 0) {
        install_state.previous_install_found = 0;
        // An unattended run keeps the user's settings, as a user would.
        install_state.copy_configuration = !frame || ask_copy_configuration(frame, home) ? 1 : 0;
        log_line("Configuration of the earlier installation in %s: %s", home,
                 install_state.copy_configuration ? "to be copied" : "not copied");
    }
    log_line("Installation state: previous_install_found=%d copy_configuration=%d",
             static_cast<int>(install_state.previous_install_found),
             static_cast<int>(install_state.copy_configuration));
}

void directory_page(int event, HWND frame, HWND page)
{
    if (event == PAGE_ENTER)
        page_enter(frame, page);
    else if (event == PAGE_LEAVE)
        page_leave(frame, page);
}

int default_install_dir(char *out)
{
    // query_known_folder ends the folder with a backslash and refuses one
    // that would not fit, so at most 259 characters are left for "Vok".
    char folder[PATH_SIZE];
    if (query_known_folder(KNOWN_FOLDER_PROGRAM_FILES, folder) &&
        std::strlen(folder) + sizeof(INSTALL_SUBFOLDER) <= PATH_SIZE) {
        std::strcpy(out, folder);
        std::strcat(out, INSTALL_SUBFOLDER);
    } else {
        std::strcpy(out, FALLBACK_INSTALL_DIR);
    }
    return 1;
}

int CALLBACK browse_callback(HWND dialog, UINT message, LPARAM parameter, LPARAM data)
{
    (void)parameter;
    if (message == BFFM_INITIALIZED) {
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
        return 0;
    }
    if (message == BFFM_VALIDATEFAILEDA)
        return 1;
    return 0;
}

const char *browse_for_folder(const char *title, const char *initial, HWND owner)
{
    BROWSEINFOA info;
    std::memset(&info, 0, sizeof(info));
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = nullptr;
    info.lpszTitle = title;
    info.ulFlags = BROWSE_FLAGS;
    info.lpfn = browse_callback;
    info.lParam = reinterpret_cast<LPARAM>(initial);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (!chosen)
        return nullptr;
    char *result = directory_page_state.browse_result;
    result[0] = '\0';
    BOOL ok = SHGetPathFromIDListA(chosen, result);
    IMalloc *allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
        allocator->Free(chosen);
        allocator->Release();
    }
    // A folder without a file-system path (which the flags should rule out)
    // is treated like a cancelled dialog, so the field keeps its text.
    if (!ok || result[0] == '\0')
        return nullptr;
    std::size_t length = std::strlen(result);
    if (result[length - 1] == '\\')
        result[length - 1] = '\0';
    log_line("Folder chosen in the folder dialog: %s", result);
    return result;
}
