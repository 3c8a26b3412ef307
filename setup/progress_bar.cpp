// Progress bar control.  Placeholder until the bar's painting is written:
// the window does the default handling of every message.
#include "progress_bar.h"

#include "gui/pavx.h"

LRESULT CALLBACK progress_bar_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    return px_DefWinProc(window, message, p1, p2);
}
