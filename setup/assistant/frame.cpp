// Assistant frame and page navigation.  The frame (dialog 1000) holds the
// picture, the title and subtitle, the page area and the Back, Next and
// Cancel buttons; the pages (dialogs 1001 to 1005) are child dialogs loaded
// into the page area one at a time, each with a handler in a file of its
// own.  State: the page fields of InstallState.  run_assistant is called by
// the program entry; FRAME_SET_DEFAULT is sent by the copying page and the
// finish page.
#include "assistant/frame.h"

#include <shellapi.h>

#include <cstring>

#include "assistant/advert_page.h"
#include "assistant/copying_page.h"
#include "assistant/directory_page.h"
#include "assistant/finish_page.h"
#include "assistant/welcome_page.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"
#include "transaction/transaction.h"

namespace
{

const char BROWSE_TITLE[] = "VOK Setup";

// Controls taller than this (large system fonts) get the tall picture.
enum : int { TALL_PICTURE_HEIGHT = 300 };

// Text buffers of page_procedure.
enum : int { CONTROL_TEXT_SIZE = 256 };

struct PageEntry {
    int32_t id;
    PageHandler handler;
};
const PageEntry pages[] = {
    {DLG_WELCOME, welcome_page}, {DLG_DIRECTORY, directory_page}, {DLG_COPYING, copying_page},
    {DLG_ADVERT, advert_page},   {DLG_FINISH, finish_page},
};

// A button is usable when it is shown and enabled; the keyboard (Enter,
// Escape) can send the command of a button that is neither.
bool button_usable(HWND frame, int id)
{
    HWND button = px_SubWin(frame, id);
    return button && IsWindowVisible(button) && IsWindowEnabled(button);
}

void frame_initialise(HWND frame)
{
    px_SetWindowTitle(frame, text(TXT_CAPTION));
    px_EnableControl(frame, ID_BACK, 0);
    set_control_text(frame, ID_NEXT, text(TXT_NEXT));
    set_control_text(frame, ID_BACK, text(TXT_BACK));
    set_control_text(frame, ID_CANCEL, text(TXT_CANCEL));

    HFONT title_font = make_font("Arial", 16, 1, 0);
    px_SendMsg(px_SubWin(frame, ID_TITLE), WM_SETFONT, reinterpret_cast<WPARAM>(title_font), TRUE);

    HWND picture = px_SubWin(frame, ID_PICTURE);
    int32_t area[4];
    px_QueryWinRect(picture, area);
    if (area[3] - area[1] > TALL_PICTURE_HEIGHT) {
        HBITMAP tall = LoadBitmapA(install_state.instance, MAKEINTRESOURCEA(BMP_FRAME_TALL));
        px_SendMsg(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(tall));
    }
    int32_t frame_area[4];
    px_QueryWinRect(px_SubWin(frame, ID_PICTURE_FRAME), frame_area);
    px_SetWindowPos(picture, nullptr, 0, 0, frame_area[2] - frame_area[0],
                    frame_area[3] - frame_area[1], PX_SWP_SIZE);
}

void navigate(HWND frame, int forward)
{
    // Next on page 1002 runs the preflight checks; a refusal keeps the page.
    if (forward && install_state.current_page == DLG_DIRECTORY &&
        !directory_page_accepts(frame, install_state.page_window))
        return;
    int32_t new_page = install_state.current_page + (forward ? 1 : -1);
    HWND back = px_SubWin(frame, ID_BACK);
    HWND next = px_SubWin(frame, ID_NEXT);
    if (new_page == DLG_WELCOME) {
        px_ShowWindow(back, 0);
        px_ShowWindow(next, 1);
        set_default_button(next, 1);
        px_SetFocus(next);
    } else if (new_page == DLG_FINISH) {
        px_ShowWindow(back, 1);
        px_ShowWindow(next, 0);
    } else {
        px_ShowWindow(back, 1);
        set_default_button(back, 0);
        px_ShowWindow(next, 1);
        set_default_button(next, 1);
        px_SetFocus(next);
    }
    show_page(new_page, frame);
}

void frame_close_request(HWND frame)
{
    if (!button_usable(frame, ID_CANCEL))
        return;
    if (install_state.current_page == DLG_COPYING && copy_running()) {
        // The copy waits before its next member until the user answers.  A
        // copy that is stopping already is rolling back: nothing may close
        // before it has ended.
        if (!pause_copy())
            return;
        if (!may_close(frame, DLG_COPYING)) {
            resume_copy();
            return;
        }
        // Stopped, it rolls back and ends the assistant itself.
        if (stop_copy()) {
            log_line("the user stops the copy");
            return;
        }
        // It ended while the question was open: the assistant ends now.
    } else if (!may_close(frame, install_state.current_page)) {
        return;
    }
    if (install_state.current_page == DLG_FINISH)
        show_page(-1, frame);
    px_DismissDlg(frame, 0);
}

LRESULT frame_command(HWND window, UINT message, WPARAM p1, LPARAM p2, int id)
{
    if (id == ID_NEXT || id == ID_BACK) {
        if (button_usable(window, id))
            navigate(window, id == ID_NEXT);
        return 0;
    }
    if (id == ID_CANCEL) {
        frame_close_request(window);
        return 0;
    }
    return px_DefDlgProc(window, message, p1, p2);
}

void frame_set_default(HWND frame, int id)
{
    HWND button = px_SubWin(frame, id);
    set_default_button(button, 1);
    px_SetFocus(button);
}

void page_browse(HWND page)
{
    char typed[CONTROL_TEXT_SIZE];
    std::memset(typed, 0, sizeof(typed));
    px_QueryWindowText(px_SubWin(page, ID_DIRECTORY), sizeof(typed), typed);
    const char *chosen = browse_for_folder(BROWSE_TITLE, typed, px_QueryParent(page));
    if (chosen)
        set_control_text(page, ID_DIRECTORY, chosen);
}

void page_open_link(HWND page)
{
    char address[CONTROL_TEXT_SIZE];
    std::memset(address, 0, sizeof(address));
    px_QueryWindowText(px_SubWin(page, ID_LINK), sizeof(address), address);
    log_line("opening the web page %s", address);
    ShellExecuteA(page, "open", address, nullptr, ".", SW_SHOW);
}

} // namespace

LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    int32_t translated[PX_TM_WORDS];
    switch (px_TranslateMsg(translated, window, message, p1, p2)) {
    case PX_MSG_INIT:
        frame_initialise(window);
        return 0;
    case PX_MSG_COMMAND:
        return frame_command(window, message, p1, p2, translated[PX_TM_COMMAND] & 0xFFFF);
    case PX_MSG_CLOSE:
        frame_close_request(window);
        return 0;
    case FRAME_SET_DEFAULT:
        frame_set_default(window, static_cast<int>(p1));
        return 0;
    case FRAME_COPY_STOPPED:
        px_DismissDlg(window, 0);
        return 0;
    default:
        return px_DefDlgProc(window, message, p1, p2);
    }
}

LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    int32_t translated[PX_TM_WORDS];
    if (px_TranslateMsg(translated, window, message, p1, p2) == PX_MSG_COMMAND) {
        int id = translated[PX_TM_COMMAND] & 0xFFFF;
        if (id == ID_BROWSE) {
            page_browse(window);
            return 0;
        }
        if (id == ID_LINK) {
            page_open_link(window);
            return 0;
        }
    }
    return px_DefDlgProc(window, message, p1, p2);
}

void show_page(int32_t new_page, HWND frame)
{
    if (install_state.page_window) {
        if (new_page > install_state.current_page || new_page == -1)
            notify_page(PAGE_LEAVE, install_state.current_page, frame, install_state.page_window);
        px_DestroyWindow(install_state.page_window);
        install_state.page_window = nullptr;
    }
    if (new_page == -1)
        return;
    install_state.page_window =
        px_LoadDlg(frame, nullptr, page_procedure, nullptr, new_page, nullptr);
    install_state.current_page = new_page;
    int32_t place[PX_WP_WORDS];
    px_QueryWinPos(px_SubWin(frame, ID_PAGE_AREA), place);
    px_SetWindowPos(install_state.page_window, nullptr, place[PX_WP_X], place[PX_WP_Y],
                    place[PX_WP_WIDTH], place[PX_WP_HEIGHT],
                    PX_SWP_SIZE | PX_SWP_MOVE | PX_SWP_SHOW);
    // A page that did not load is not entered: the frame keeps its buttons,
    // so the user can still go back or cancel.
    if (install_state.page_window)
        notify_page(PAGE_ENTER, install_state.current_page, frame, install_state.page_window);
}

int notify_page(int event, int32_t page_id, HWND frame, HWND page)
{
    for (const PageEntry &entry : pages) {
        if (entry.id == page_id)
            entry.handler(event, frame, page);
    }
    return 1;
}

int may_close(HWND frame, int32_t page)
{
    if (page == DLG_FINISH)
        return 1;
    // The question is whether to go on: Escape, or a close of the box, goes
    // on too, so only "No" ends the assistant.
    int stay = px_MessageBox(frame, text(TXT_CAPTION), text(TXT_CANCEL_QUESTION),
                             PX_MB_YESNO | PX_MB_QUESTION | PX_MB_ESCAPE_YES);
    return stay ? 0 : 1;
}

int run_assistant()
{
    install_state.frame_window =
        px_LoadDlg(nullptr, nullptr, frame_procedure, nullptr, DLG_FRAME, nullptr);
    px_CenterWinOverWin(nullptr, install_state.frame_window, 0);
    show_page(DLG_WELCOME, install_state.frame_window);
    HWND next = px_SubWin(install_state.frame_window, ID_NEXT);
    px_SetFocus(next);
    set_default_button(next, 1);
    px_ProcessDlg(install_state.frame_window);
    px_DestroyWindow(install_state.frame_window);
    install_state.frame_window = nullptr;
    px_CleanupWinThread(install_state.main_thread_record);
    // The last transaction's result; an assistant closed before any is
    // cancelled.
    int outcome = copy_outcome();
    int status = outcome < 0 ? TRANSACTION_CANCELLED : outcome;
    log_line("outcome: status %d", status);
    return status;
}
