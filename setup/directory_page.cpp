// Install-directory page.  Placeholder until the page is written: it sets
// no texts and the folder dialog is never shown.
#include "directory_page.h"

void directory_page(int event, HWND frame, HWND page)
{
    (void)event;
    (void)frame;
    (void)page;
}

const char *browse_for_folder(const char *title, const char *initial, HWND owner)
{
    (void)title;
    (void)initial;
    (void)owner;
    return nullptr;
}
