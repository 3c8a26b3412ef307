// Closing pages: the advertisement page (dialog 1004), whose link button
// opens the advertised product's web page (served by page_procedure), and
// the finish page (dialog 1005), which leaves only Done and opens the new
// Start-menu group when the assistant closes.  State: the record
// closing_pages (the headline font and the mapped finish picture, each made
// once and kept for the rest of the run).  Called by notify_page on the main
// thread, after the copy thread has handed back.
#include "closing_pages.h"

#include <commctrl.h>
#include <shellapi.h>

#include "assistant.h"
#include "dll_loading.h"
#include "gui/pavx.h"
#include "install.h"
#include "resources.h"
#include "setup_log.h"

namespace
{

// The light grey behind the finish picture, shown in the button-face colour.
const COLORREF FINISH_BACKGROUND = RGB(204, 204, 204);

struct ClosingPages {
    HFONT headline_font;
    HBITMAP finish_picture;
};
ClosingPages closing_pages = {nullptr, nullptr};

const char *text(int id)
{
    return px_GetText(id, install_state.instance);
}

void set_control_text(HWND window, int id, const char *value)
{
    px_SetWindowText(px_SubWin(window, id), value);
}

// Loads bitmap id with one colour replaced by another.  The one place that
// calls CreateMappedBitmap, through dll_loading's wrapper, which loads
// COMCTL32 from the system folder.
HBITMAP load_mapped_bitmap(int id, COLORREF from, COLORREF to)
{
    COLORMAP map = {from, to};
    return create_mapped_bitmap(install_state.instance, id, 0, &map, 1);
}

} // namespace

void advert_page(int event, HWND frame, HWND page)
{
    if (event != PAGE_ENTER)
        return;
    set_control_text(frame, ID_TITLE, text(TXT_ADVERT_TITLE));
    set_control_text(frame, ID_SUBTITLE, " ");
    // Back from this page and Next again enter it anew; one font serves
    // every entry.
    if (!closing_pages.headline_font)
        closing_pages.headline_font = make_font("MS SansSerif", 10, 1, 0);
    // The headline is hidden while its font and text change, so that it is
    // drawn once, in bold.
    HWND headline = px_SubWin(page, ID_LINE_1);
    px_ShowWindow(headline, 0);
    px_SendMsg(headline, WM_SETFONT, reinterpret_cast<WPARAM>(closing_pages.headline_font), TRUE);
    px_SetWindowText(headline, text(TXT_ADVERT_HEADLINE));
    set_control_text(page, ID_LINE_2, text(TXT_ADVERT_BODY));
    set_control_text(page, ID_LINK, text(TXT_ADVERT_ADDRESS));
    px_ShowWindow(headline, 1);
}

void finish_page(int event, HWND frame, HWND page)
{
    if (event == PAGE_ENTER) {
        set_control_text(frame, ID_TITLE, text(TXT_FINISH_TITLE));
        set_control_text(frame, ID_SUBTITLE, text(TXT_FINISH_SUBTITLE));
        set_control_text(page, ID_LINE_1, "");
        if (!closing_pages.finish_picture)
            closing_pages.finish_picture =
                load_mapped_bitmap(BMP_FINISH, FINISH_BACKGROUND, GetSysColor(COLOR_BTNFACE));
        px_SendMsg(px_SubWin(page, ID_FINISH_PICTURE), STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(closing_pages.finish_picture));
        px_ShowWindow(px_SubWin(frame, ID_BACK), 0);
        px_ShowWindow(px_SubWin(frame, ID_NEXT), 0);
        set_control_text(frame, ID_CANCEL, text(TXT_DONE));
        px_SendMsg(frame, FRAME_SET_DEFAULT, ID_CANCEL, 0);
        return;
    }
    if (event == PAGE_LEAVE) {
        // Without a group (the shortcuts were not made) there is nothing to
        // show; an empty name would have the shell open some other folder.
        const char *group = install_state.startmenu_folder;
        if (group[0] == '\0') {
            log_line("no Start-menu group to open");
            return;
        }
        log_line("opening the Start-menu group %s", group);
        ShellExecuteA(nullptr, "open", group, nullptr, group, SW_SHOW);
    }
}
