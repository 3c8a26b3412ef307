// Finish page (dialog 1005): leaves only Done and opens the new Start-menu
// group when the assistant closes.  State: the record finish_page_state
// (the mapped finish picture, made once and kept for the rest of the run).
// Called by notify_page on the main thread, after the copying page has
// handed back.
#include "assistant/finish_page.h"

#include <commctrl.h>
#include <shellapi.h>

#include "assistant/page.h"
#include "dll_loading.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"
#include "setup_log.h"

namespace
{

// The light grey behind the finish picture, shown in the button-face colour.
const COLORREF FINISH_BACKGROUND = RGB(204, 204, 204);

struct FinishPageState {
    HBITMAP finish_picture;
};
FinishPageState finish_page_state = {nullptr};

// Loads bitmap id with one colour replaced by another.  The one place that
// calls CreateMappedBitmap, through dll_loading's wrapper, which loads
// COMCTL32 from the system folder.
HBITMAP load_mapped_bitmap(int id, COLORREF from, COLORREF to)
{
    COLORMAP map = {from, to};
    return create_mapped_bitmap(install_state.instance, id, 0, &map, 1);
}

} // namespace

void finish_page(int event, HWND frame, HWND page)
{
    if (event == PAGE_ENTER) {
        set_control_text(frame, ID_TITLE, text(TXT_FINISH_TITLE));
        set_control_text(frame, ID_SUBTITLE, text(TXT_FINISH_SUBTITLE));
        set_control_text(page, ID_LINE_1, "");
        if (!finish_page_state.finish_picture)
            finish_page_state.finish_picture =
                load_mapped_bitmap(BMP_FINISH, FINISH_BACKGROUND, GetSysColor(COLOR_BTNFACE));
        px_SendMsg(px_SubWin(page, ID_FINISH_PICTURE), STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(finish_page_state.finish_picture));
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
