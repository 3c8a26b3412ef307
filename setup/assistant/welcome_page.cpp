// Welcome page (dialog 1001): the title and three lines of text.  No state.
#include "assistant/welcome_page.h"

#include "assistant/page.h"
#include "install.h"
#include "product.h"
#include "resources.h"

void welcome_page(int event, HWND frame, HWND page)
{
    if (event != PAGE_ENTER)
        return;
    set_control_text(frame, ID_TITLE, text(TXT_WELCOME_TITLE));
    set_control_text(frame, ID_SUBTITLE, "");
    set_control_text(page, ID_LINE_1, text(TXT_WELCOME_LINE_1));
    set_control_text(page, ID_LINE_2, text(TXT_WELCOME_LINE_2));
    set_control_text(page, ID_LINE_3, text(TXT_WELCOME_LINE_3));
}
