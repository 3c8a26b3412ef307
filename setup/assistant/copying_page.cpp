// Copying page (dialog 1003).  Entering it disables Back and Next and
// starts copy_thread, which runs the install transaction with this page as
// its listener: the progress bar advances by bytes, a member that fails
// brings the retry question (its own text for a full disk), a failure the
// error box.  Cancel stays enabled: the frame pauses the copy while it asks
// whether to go on, and a "No" stops it before the next member; the
// transaction then rolls back and the thread ends the assistant with a
// posted FRAME_COPY_STOPPED.  When the transaction ends the subtitle says
// how, the buttons come back and a posted FRAME_SET_DEFAULT makes Next the
// default button.  State: the two window handles of InstallState
// (copy_frame_window, copy_page_window), read by the thread; the copy's
// state (running, paused, to stop), which both threads change atomically;
// the result of the last transaction.
#include "assistant/copying_page.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "assistant/page.h"
#include "assistant/progress_bar.h"
#include "engine_door.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "transaction/transaction.h"

namespace
{

enum : int { COPY_IDLE = 0, COPY_RUNNING = 1, COPY_PAUSED = 2, COPY_STOP = 3 };

// Set by the main thread (the frame's Cancel) and read between members by
// the copy thread, which sets it back to idle when it ends.
std::atomic<int> copy_state{COPY_IDLE};

// The result of the last transaction (TRANSACTION_...), -1 before the first.
std::atomic<int> last_outcome{-1};

// How often a paused copy looks whether the user has answered.
enum : DWORD { PAUSE_POLL_MS = 20 };

// The page's answers to the transaction, on the copy thread.
struct CopyingPageListener final : TransactionListener {
    HWND frame;
    HWND page;
    // The position the bar has from this transaction, -1 before the first.
    int64_t sent = -1;
    CopyingPageListener(HWND frame_window, HWND page_window)
        : frame(frame_window), page(page_window)
    {
    }

    // Sends the bar its new position and waits until the bar has taken it.
    // A position the bar has already is not sent again: many small members
    // leave it where it was, and each message is a round trip to the main
    // thread.
    void progress(uint32_t percent) override
    {
        log_line("progress bar at %u%%", static_cast<unsigned>(percent));
        if (static_cast<int64_t>(percent) == sent)
            return;
        SendMessageA(px_SubWin(page, ID_PROGRESS), PB_SET_POS, percent, 0);
        sent = percent;
    }

    bool retry_member(const char *member, uint32_t size, int status, int retries) override
    {
        (void)size;
        (void)retries;
        log_line("member %s failed (engine status %d): asking whether to retry", member, status);
        int question_text =
            status == ENGINE_DISK_FULL ? TXT_DISK_FULL_QUESTION : TXT_RETRY_QUESTION;
        std::string question = format_text(text(question_text), member);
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

    // Waits while the user is asked whether to cancel.
    bool stop_requested() override
    {
        for (;;) {
            int state = copy_state.load();
            if (state != COPY_PAUSED)
                return state == COPY_STOP;
            Sleep(PAUSE_POLL_MS);
        }
    }

    void rollback_incomplete(const char *paths) override
    {
        std::string message = format_text(text(TXT_ROLLBACK_FAILED), paths);
        px_MessageBox(frame, text(TXT_CAPTION), message.c_str(), PX_MB_ERROR);
    }
};

// The subtitle says how the copying ended; Back and Next only after a
// success, Cancel in any case.  The frame then makes Next its default
// button.
void hand_back(HWND frame, int failed)
{
    set_control_text(frame, ID_SUBTITLE, text(failed ? TXT_INSTALL_FAILED : TXT_COPY_COMPLETE));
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
    px_EnableControl(frame, ID_CANCEL, 1);
    copy_state.store(COPY_RUNNING);
    if (!px_CreateThread(copy_thread, nullptr)) {
        // Without its thread the page would wait for ever: the user is told
        // and may cancel.
        copy_state.store(COPY_IDLE);
        last_outcome.store(TRANSACTION_LISTING_FAILED);
        log_line("the copy thread could not be started");
        log_line("installation aborted");
        CopyingPageListener(frame, page).failed();
        hand_back(frame, 1);
    }
}

bool copy_running()
{
    return copy_state.load() != COPY_IDLE;
}

bool pause_copy()
{
    int running = COPY_RUNNING;
    return copy_state.compare_exchange_strong(running, COPY_PAUSED);
}

void resume_copy()
{
    int paused = COPY_PAUSED;
    copy_state.compare_exchange_strong(paused, COPY_RUNNING);
}

bool stop_copy()
{
    int paused = COPY_PAUSED;
    return copy_state.compare_exchange_strong(paused, COPY_STOP);
}

int copy_outcome()
{
    return last_outcome.load();
}

void copy_thread(void *argument)
{
    (void)argument;
    uint32_t record[2] = {0, 0};
    px_InitWinThread(record, 0, 0);
    HWND frame = install_state.copy_frame_window;
    CopyingPageListener listener(frame, install_state.copy_page_window);
    int result = install_transaction(listener);
    last_outcome.store(result);
    // Idle before the buttons come back, so that a new entry of the page
    // (Back from page 1004) finds it so.  A stop the user asked for ends
    // the assistant; so does one asked for after the last member, when the
    // transaction could no longer stop.
    bool stopped = copy_state.exchange(COPY_IDLE) == COPY_STOP;
    hand_back(frame, result != TRANSACTION_DONE);
    if (stopped)
        px_PostMsg(frame, FRAME_COPY_STOPPED, 0, 0);
    px_CleanupWinThread(record);
}
