// Advertisement page (dialog 1004): the advertised product's headline,
// text and address; its link button opens the web page (served by
// page_procedure).  State: the record advert_page_state (the headline font,
// made once and kept for the rest of the run).  Called by notify_page on
// the main thread.
#include "assistant/advert_page.h"

#include "assistant/page.h"
#include "gui/pavx.h"
#include "install.h"
#include "product.h"
#include "resources.h"

namespace
{

struct AdvertPageState {
    HFONT headline_font;
};
AdvertPageState advert_page_state = {nullptr};

} // namespace

void advert_page(int event, HWND frame, HWND page)
{
    if (event != PAGE_ENTER)
        return;
    set_control_text(frame, ID_TITLE, text(TXT_ADVERT_TITLE));
    set_control_text(frame, ID_SUBTITLE, " ");
    // Back from this page and Next again enter it anew; one font serves
    // every entry.
    if (!advert_page_state.headline_font)
        advert_page_state.headline_font = make_font("MS SansSerif", 10, 1, 0);
    // The headline is hidden while its font and text change, so that it is
    // drawn once, in bold.
    HWND headline = px_SubWin(page, ID_LINE_1);
    px_ShowWindow(headline, 0);
    px_SendMsg(headline, WM_SETFONT, reinterpret_cast<WPARAM>(advert_page_state.headline_font),
               TRUE);
    px_SetWindowText(headline, text(TXT_ADVERT_HEADLINE));
    set_control_text(page, ID_LINE_2, text(TXT_ADVERT_BODY));
    set_control_text(page, ID_LINK, text(TXT_ADVERT_ADDRESS));
    px_ShowWindow(headline, 1);
}
