// Progress bar control: the window procedure of the class "ProgressBar",
// which the program entry registers and the copying page holds as control
// 2500.  The bar shows a percentage as twenty segments in ten cells of two,
// inside a double 3-D frame: lit segments in the highlight colour, unlit
// ones in the grey checkerboard of bitmap 12.  State: each window's
// position, a 32-bit value at window-extra index 0; the bar has no range of
// its own.  The copy thread sets the position with a synchronous
// PB_SET_POS; the main thread paints.
#include "assistant/progress_bar.h"

#include "gui/pavx.h"
#include "install.h"
#include "resources.h"

namespace
{

// Window-extra index of the position.
enum : int { POSITION_INDEX = 0 };

// Ten cells of two segments; each step of 5 percent lights one segment.
enum : int { CELLS = 10, SEGMENTS = 2 * CELLS, PERCENT_PER_SEGMENT = 5 };

// The two frames take two pixels on each side and one pixel of space
// separates them from the segments; the outer frame keeps 5 pixels of the
// width beyond its ten cells.
enum : int { FRAME_ROOM = 6, OUTER_EXTRA = 5, SEGMENT_INSET = 2 };

// Frame styles of px_NiceRCL.
enum : int { OUTER_FRAME = -1, INNER_FRAME = 1 };

LRESULT bar_set_pos(HWND window, WPARAM position)
{
    SetWindowLongA(window, POSITION_INDEX, static_cast<LONG>(position));
    px_InvalidateRect(window, nullptr, 0);
    return 0;
}

void bar_paint(HWND window)
{
    int32_t r[4];
    px_QueryWinRect(window, r);
    COLORREF colour = px_QuerySysValue(PX_SV_HIGHLIGHT_COLOUR);
    int32_t cell = (r[2] - r[0] - FRAME_ROOM) / CELLS;
    int32_t half = (cell - 1) / 2;
    PxPaint *record = px_BeginPaint(window, nullptr, 0);

    r[2] = r[0] + CELLS * cell + OUTER_EXTRA;
    px_NiceRCL(r, record, OUTER_FRAME);
    r[0] += 1;
    r[1] += 1;
    r[2] -= 1;
    r[3] -= 1;
    px_NiceRCL(r, record, INNER_FRAME);
    r[0] += SEGMENT_INSET;
    r[1] += SEGMENT_INSET;
    r[2] -= SEGMENT_INSET;
    r[3] -= SEGMENT_INSET;

    uint32_t lit =
        static_cast<uint32_t>(GetWindowLongA(window, POSITION_INDEX)) / PERCENT_PER_SEGMENT;
    HBRUSH solid = CreateSolidBrush(colour);
    HBITMAP pattern = LoadBitmapA(install_state.instance, MAKEINTRESOURCEA(BMP_SEGMENT));
    HBRUSH checkerboard = CreatePatternBrush(pattern);
    for (uint32_t i = 0; i < SEGMENTS; ++i) {
        int32_t left =
            r[0] + static_cast<int32_t>(i / 2) * cell + static_cast<int32_t>(i % 2) * half;
        RECT segment = {left, r[1], left + half, r[3]};
        FillRect(record->dc, &segment, i < lit ? solid : checkerboard);
    }
    DeleteObject(solid);
    DeleteObject(checkerboard);
    // The pattern brush holds a copy of the bitmap, so the bitmap goes too.
    DeleteObject(pattern);
    px_EndPaint(record);
}

} // namespace

LRESULT CALLBACK progress_bar_procedure(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    switch (message) {
    case PB_SET_RANGE:
        return 0;
    case PB_SET_POS:
        return bar_set_pos(window, p1);
    case WM_PAINT:
        bar_paint(window);
        return 0;
    default:
        return px_DefWinProc(window, message, p1, p2);
    }
}
