// Install-directory page (dialog 1002).  On entry it shows the proposed
// directory (propose_install_dir); the "..." button opens the shell's
// folder dialog on the typed directory.  On Next it stores the typed
// directory in InstallState and runs detect_installation, answering its
// question with a message box.  State: the folder dialog's last choice
// (DirectoryPageState).  Called by the assistant's page events and by
// page_procedure for the browse button.
#include "assistant/directory_page.h"

#include <shlobj.h>

#include <cstring>
#include <string>

#include "assistant/page.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "transaction/install_dir.h"

namespace
{

// The folder dialog: only file-system folders, the resizable dialog.
const UINT BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
static_assert(BROWSE_FLAGS == 0x41, "the folder dialog's flags");

struct DirectoryPageState {
    char browse_result[PATH_SIZE]; // the folder last chosen in the folder dialog
};
DirectoryPageState directory_page_state;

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
struct AskedQuestion final : ConfigurationQuestion {
    HWND frame;
    explicit AskedQuestion(HWND owner) : frame(owner) {}
    bool copy_configuration(const char *home) override
    {
        std::string question = format_text(text(TXT_COPY_CONFIGURATION), home);
        return px_MessageBox(frame, text(TXT_CAPTION), question.c_str(),
                             PX_MB_YESNO | PX_MB_QUESTION) != 0;
    }
};

void page_leave(HWND frame, HWND page)
{
    char typed[PATH_SIZE];
    std::memset(typed, 0, sizeof(typed));
    px_QueryWindowText(px_SubWin(page, ID_DIRECTORY), sizeof(typed), typed);
    std::memcpy(install_state.install_dir, typed, sizeof(typed));
    log_line("Installation directory: %s", typed);
    AskedQuestion question(frame);
    detect_installation(question);
}

} // namespace

void directory_page(int event, HWND frame, HWND page)
{
    if (event == PAGE_ENTER)
        page_enter(frame, page);
    else if (event == PAGE_LEAVE)
        page_leave(frame, page);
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
