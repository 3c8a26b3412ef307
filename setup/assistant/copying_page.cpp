// Copying page (dialog 1003).  Entering it disables the frame's buttons and
// starts copy_thread, which runs the install transaction with this page as
// its listener: the progress bar advances by bytes, a member that fails
// brings the retry question, a failure the error box.  When the
// transaction ends the subtitle says so, the buttons come back and a posted
// FRAME_SET_DEFAULT makes Next the default button.  State: the two window
// handles of InstallState (copy_frame_window, copy_page_window), read by
// the thread.
#include "assistant/copying_page.h"

#include <cstdint>
#include <string>

#include "assistant/page.h"
#include "assistant/progress_bar.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "transaction/transaction.h"

namespace
{

// The page's answers to the transaction, on the copy thread.
struct CopyingPageListener final : TransactionListener {
    HWND frame;
    HWND page;
    CopyingPageListener(HWND frame_window, HWND page_window)
        : frame(frame_window), page(page_window)
    {
    }

    // Sends the bar its new position and waits until the bar has taken it.
    void progress(uint32_t percent) override
    {
        log_line("progress bar at %u%%", static_cast<unsigned>(percent));
        SendMessageA(px_SubWin(page, ID_PROGRESS), PB_SET_POS, percent, 0);
    }

    bool retry_member(const char *member, uint32_t size, int status, int retries) override
    {
        (void)size;
        (void)retries;
        log_line("member %s failed (engine status %d): asking whether to retry", member, status);
        std::string question = format_text(text(TXT_RETRY_QUESTION), member);
        if (!px_MessageBox(frame, text(TXT_CAPTION), question.c_str(),
                           PX_MB_YESNO | PX_MB_QUESTION)) {
            log_line("member %s: the user chose not to retry", member);
            return false;
        }
        return true;
    }

    void failed() override
    {
        px_MessageBox(frame, text(TXT_CAPTION), text(TXT_INSTALL_FAILED), PX_MB_ERROR);
    }
};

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
        log_line("installation aborted");
        CopyingPageListener(frame, page).failed();
        hand_back(frame, 1);
    }
}

void copy_thread(void *argument)
{
    (void)argument;
    uint32_t record[2] = {0, 0};
    px_InitWinThread(record, 0, 0);
    CopyingPageListener listener(install_state.copy_frame_window, install_state.copy_page_window);
    int failed = install_transaction(listener) != TRANSACTION_DONE;
    hand_back(install_state.copy_frame_window, failed);
    px_CleanupWinThread(record);
}
