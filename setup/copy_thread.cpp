// Copy thread and install transaction.  Placeholder until the transaction
// is written: entering the page starts nothing.
#include "copy_thread.h"

void copying_page(int event, HWND frame, HWND page)
{
    (void)event;
    (void)frame;
    (void)page;
}
