// Install-directory page (dialog 1002).  On entry it shows the proposed
// directory (propose_install_dir); the "..." button opens the shell's
// folder dialog on the typed directory.  Next is refused, with a message
// and the page kept, for a directory that cannot be installed into, a
// missing SETUP.FIL, too little space or a damaged payload (the preflight
// checks, before anything is written).  Once accepted, it stores the typed
// directory in InstallState and runs detect_installation, answering its
// question with a message box.  State: the folder dialog's last choice
// (DirectoryPageState).  Called by the assistant's page events and by
// page_procedure for the browse button.
#include "assistant/directory_page.h"

#include <shlobj.h>

#include <cstring>
#include <string>

#include "assistant/page.h"
#include "engine_door.h"
#include "gui/pavx.h"
#include "install.h"
#include "preflight.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "transaction/install_dir.h"
#include "transaction/transaction.h"

namespace
{

// A refusal of Next: an OK box; the assistant stays on page 1002.
void refuse(HWND frame, const std::string &message)
{
    px_MessageBox(frame, text(TXT_CAPTION), message.c_str(), PX_MB_ERROR);
    HWND field = px_SubWin(install_state.page_window, ID_DIRECTORY);
    if (field)
        px_SetFocus(field);
}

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

// The payload check of Next, on a thread of its own so that the assistant
// stays responsive while a large payload is tested: the listing, then the
// space and the test.  The page waits for it with the buttons disabled; the
// copy thread starts only after it has ended, so the engine runs on one
// thread at a time.
struct PayloadJob {
    char archive[PATH_SIZE];
    char directory[PATH_SIZE];
    bool listed;
    PayloadCheck check;
    HANDLE done;
};

void payload_thread(void *argument)
{
    PayloadJob *job = static_cast<PayloadJob *>(argument);
    job->listed = list_archive(job->archive) == ENGINE_OK;
    if (job->listed)
        job->check = check_payload(job->archive, job->directory);
    SetEvent(job->done);
}

// Runs the frame's messages until done is set.  A quit message met here is
// posted again for the frame's own loop.
void wait_responsive(HWND frame, HANDLE done)
{
    bool quit = false;
    int quit_code = 0;
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quit_code = static_cast<int>(message.wParam);
                continue;
            }
            if (!IsDialogMessageA(frame, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
    }
    if (quit)
        PostQuitMessage(quit_code);
}

// The listing, the space and the payload test for directory.  True when
// the installation may go on (also when the listing fails: the transaction
// reports that as it always has); false after the refusal's message.
bool payload_usable(HWND frame, const char *directory)
{
    PayloadJob job;
    std::memset(&job, 0, sizeof(job));
    distribution_path(job.archive, SETUP_ARCHIVE);
    std::memcpy(job.directory, directory, sizeof(job.directory));
    job.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!job.done)
        return true; // the transaction checks again at its start
    // Nothing to click while the check runs; the window still repaints and
    // moves.
    const int buttons[] = {ID_BACK, ID_NEXT, ID_CANCEL};
    bool enabled[3];
    for (int i = 0; i < 3; ++i) {
        enabled[i] = IsWindowEnabled(px_SubWin(frame, buttons[i])) != 0;
        px_EnableControl(frame, buttons[i], 0);
    }
    HWND page = install_state.page_window;
    EnableWindow(page, FALSE);
    if (px_CreateThread(payload_thread, &job))
        wait_responsive(frame, job.done);
    else
        job.listed = false;
    CloseHandle(job.done);
    EnableWindow(page, TRUE);
    for (int i = 0; i < 3; ++i)
        px_EnableControl(frame, buttons[i], enabled[i] ? 1 : 0);
    if (!job.listed || job.check.problem == PAYLOAD_USABLE)
        return true;
    log_payload_refusal(job.check);
    refuse(frame, payload_refusal_text(job.check));
    return false;
}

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

bool directory_page_accepts(HWND frame, HWND page)
{
    char typed[PATH_SIZE];
    std::memset(typed, 0, sizeof(typed));
    px_QueryWindowText(px_SubWin(page, ID_DIRECTORY), sizeof(typed), typed);
    DirectoryProblem problem = check_install_directory_here(typed);
    if (problem != DIRECTORY_USABLE) {
        log_directory_refusal(problem, typed);
        refuse(frame, directory_refusal_text(problem, typed));
        return false;
    }
    if (!install_state.distribution_dir[0]) {
        log_archive_missing();
        refuse(frame, archive_missing_text());
        return false;
    }
    return payload_usable(frame, typed);
}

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
