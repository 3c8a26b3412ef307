// Closing pages.  Placeholder until the pages are written: they set no
// texts and change no buttons.
#include "closing_pages.h"

void advert_page(int event, HWND frame, HWND page)
{
    (void)event;
    (void)frame;
    (void)page;
}

void finish_page(int event, HWND frame, HWND page)
{
    (void)event;
    (void)frame;
    (void)page;
}
