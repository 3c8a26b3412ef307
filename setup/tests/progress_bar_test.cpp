// Tests of the progress bar control: its messages and its painting, read
// back pixel by pixel.  The bar is a real "ProgressBar" window on the
// screen (a child of a popup window of the test); after each position its
// painting is copied from its window into a memory bitmap and compared with
// a model of every pixel: the two frames, the twenty segments (lit in the
// highlight colour, unlit in the checkerboard of bitmap 12 laid from the
// window's origin) and the class background everywhere else.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assistant/progress_bar.h"
#include "gui/pavx.h"
#include "install.h"
#include "resources.h"
#include "test_support.h"

namespace
{

// The height the bar has on the copying page (14 dialog units).
const int BAR_HEIGHT = 23;

// The painted bar as 0x00RRGGBB values, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture read_window(HWND window)
{
    RECT area;
    GetClientRect(window, &area);
    Picture picture;
    picture.width = area.right;
    picture.height = area.bottom;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t *row = static_cast<const uint32_t *>(bits);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        uint32_t bgr = row[i];
        picture.pixels.push_back(RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF));
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return picture;
}

// The colours of bitmap 12, indexed [y][x].
struct Pattern {
    COLORREF pixel[4][4];
};

Pattern segment_pattern()
{
    Pattern pattern;
    HBITMAP bitmap = LoadBitmapA(install_state.instance, MAKEINTRESOURCEA(BMP_SEGMENT));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pattern.pixel[y][x] = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pattern;
}

// What one pixel of the bar is.
enum Kind { BACKGROUND, OUTER_LIGHT, OUTER_DARK, INNER_LIGHT, INNER_DARK, CORNER, LIT, UNLIT };
const char *const kind_names[] = {"background",        "outer frame light", "outer frame dark",
                                  "inner frame light", "inner frame dark",  "frame corner",
                                  "lit segment",       "unlit segment"};

// The frame line a pixel lies on, for a frame drawn along the inside of the
// rectangle left, top, right, bottom (right and bottom excluded).  Corners
// where a dark and a light line meet may take either colour.
Kind frame_kind(int x, int y, int left, int top, int right, int bottom, Kind dark, Kind light)
{
    if (x < left || x >= right || y < top || y >= bottom)
        return BACKGROUND;
    bool on_dark = x == left || y == top;
    bool on_light = x == right - 1 || y == bottom - 1;
    if (on_dark && on_light)
        return CORNER;
    if (on_dark)
        return dark;
    if (on_light)
        return light;
    return BACKGROUND;
}

// The kind of pixel x, y of a bar width pixels wide and height tall at
// position.
Kind model(int x, int y, int width, int height, unsigned position)
{
    int cell = (width - 6) / 10;
    int half = (cell - 1) / 2;
    int outer_right = 10 * cell + 5;
    Kind kind = frame_kind(x, y, 0, 0, outer_right, height, OUTER_DARK, OUTER_LIGHT);
    if (kind != BACKGROUND)
        return kind;
    kind = frame_kind(x, y, 1, 1, outer_right - 1, height - 1, INNER_DARK, INNER_LIGHT);
    if (kind != BACKGROUND)
        return kind;
    if (y < 3 || y >= height - 3)
        return BACKGROUND;
    unsigned lit = position / 5;
    for (unsigned i = 0; i < 20; ++i) {
        int left = 3 + static_cast<int>(i / 2) * cell + static_cast<int>(i % 2) * half;
        if (x >= left && x < left + half)
            return i < lit ? LIT : UNLIT;
    }
    return BACKGROUND;
}

bool matches(Kind kind, COLORREF shown, int x, int y, const Pattern &pattern)
{
    COLORREF background = RGB(192, 192, 192); // the class brush, LTGRAY_BRUSH
    switch (kind) {
    case BACKGROUND:
        return shown == background;
    case OUTER_DARK:
        return shown == GetSysColor(COLOR_BTNSHADOW);
    case OUTER_LIGHT:
        return shown == GetSysColor(COLOR_BTNHIGHLIGHT);
    case INNER_DARK:
        return shown == GetSysColor(COLOR_3DDKSHADOW);
    case INNER_LIGHT:
        return shown == GetSysColor(COLOR_3DLIGHT);
    case CORNER:
        return shown == GetSysColor(COLOR_BTNSHADOW) || shown == GetSysColor(COLOR_BTNHIGHLIGHT) ||
               shown == GetSysColor(COLOR_3DDKSHADOW) || shown == GetSysColor(COLOR_3DLIGHT);
    case LIT:
        return shown == px_QuerySysValue(PX_SV_HIGHLIGHT_COLOUR);
    case UNLIT:
        return shown == pattern.pixel[y % 4][x % 4];
    }
    return false;
}

// A popup window of the test on the screen that holds one bar at a time.
class Bar : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        use_own_resources();
        // The entry registers the class; the tests' process does it here.
        WNDCLASSA known;
        if (!GetClassInfoA(install_state.instance, "ProgressBar", &known))
            register_window_class("ProgressBar", progress_bar_procedure, 0, 0);
        host_ = CreateWindowA("Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 400,
                              60, nullptr, nullptr, install_state.instance, nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(host_); }

    static HWND make_bar(int width)
    {
        HWND bar = CreateWindowA("ProgressBar", "", WS_CHILD | WS_VISIBLE, 10, 10, width,
                                 BAR_HEIGHT, host_, nullptr, install_state.instance, nullptr);
        UpdateWindow(bar);
        return bar;
    }
    static Picture paint_at(HWND bar, unsigned position)
    {
        EXPECT_EQ(SendMessageA(bar, PB_SET_POS, position, 0), 0);
        UpdateWindow(bar);
        return read_window(bar);
    }
    static HWND host_;
};
HWND Bar::host_ = nullptr;

// Every pixel against the model; reports the first pixels that differ.
void expect_painting(const Picture &shown, unsigned position)
{
    Pattern pattern = segment_pattern();
    int wrong = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            Kind kind = model(x, y, shown.width, shown.height, position);
            if (matches(kind, shown.at(x, y), x, y, pattern))
                continue;
            if (++wrong <= 5)
                ADD_FAILURE() << "width " << shown.width << ", position " << position << ": pixel "
                              << x << "," << y << " should be " << kind_names[kind] << ", shows 0x"
                              << std::hex << shown.at(x, y);
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ at width " << shown.width << ", position "
                        << position;
}

// The number of lit segments along the middle row.
int lit_segments(const Picture &shown)
{
    COLORREF lit = px_QuerySysValue(PX_SV_HIGHLIGHT_COLOUR);
    int y = shown.height / 2;
    int count = 0;
    for (int x = 0; x < shown.width; ++x)
        if (shown.at(x, y) == lit && (x == 0 || shown.at(x - 1, y) != lit))
            ++count;
    return count;
}

TEST_F(Bar, PaintsFramesAndSegmentsToThePixelAt330)
{
    HWND bar = make_bar(330);
    ASSERT_NE(bar, nullptr);
    const struct {
        unsigned position;
        int lit_runs; // touching lit segments of one cell show as one run
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {99, 10}, {100, 10}, {150, 10}};
    for (const auto &c : cases) {
        Picture shown = paint_at(bar, c.position);
        ASSERT_EQ(shown.width, 330);
        expect_painting(shown, c.position);
        EXPECT_EQ(lit_segments(shown), c.lit_runs) << "position " << c.position;
    }

    // The numbers of a 330-pixel bar, stated directly: cells of 32 pixels,
    // segments of 15, the outer frame ends 325 pixels from the left, and the
    // first cells' segments start at 3, 18, 35 and 50.
    COLORREF lit = px_QuerySysValue(PX_SV_HIGHLIGHT_COLOUR);
    COLORREF background = RGB(192, 192, 192);
    int y = BAR_HEIGHT / 2;
    Picture full = paint_at(bar, 100);
    EXPECT_NE(full.at(324, y), background);
    EXPECT_EQ(full.at(325, y), background);
    EXPECT_EQ(full.at(329, y), background);
    for (int x : {3, 17, 18, 32, 35, 49, 50, 64})
        EXPECT_EQ(full.at(x, y), lit) << "x " << x;
    for (int x : {2, 33, 34, 65, 66})
        EXPECT_EQ(full.at(x, y), background) << "x " << x;
    Picture one = paint_at(bar, 5); // lights 3 to 17
    EXPECT_EQ(one.at(17, y), lit);
    EXPECT_NE(one.at(18, y), lit);
    Picture three = paint_at(bar, 15); // lights 3 to 49
    EXPECT_EQ(three.at(49, y), lit);
    EXPECT_NE(three.at(50, y), lit);
    Picture nineteen = paint_at(bar, 99);
    EXPECT_EQ(nineteen.at(305, y), lit);
    EXPECT_NE(nineteen.at(306, y), lit);
    EXPECT_EQ(full.at(320, y), lit);
    EXPECT_EQ(full.at(321, y), background);
    DestroyWindow(bar);
}

TEST_F(Bar, ANarrowBarShowsOnlyItsFrames)
{
    // 30 pixels: cells of 2, segments of 0 pixels; the outer frame ends at 25.
    HWND bar = make_bar(30);
    ASSERT_NE(bar, nullptr);
    for (unsigned position : {0u, 4u, 5u, 99u, 100u, 150u}) {
        Picture shown = paint_at(bar, position);
        ASSERT_EQ(shown.width, 30);
        expect_painting(shown, position);
        EXPECT_EQ(lit_segments(shown), 0) << "position " << position;
    }
    Picture shown = read_window(bar);
    EXPECT_NE(shown.at(24, BAR_HEIGHT / 2), RGB(192, 192, 192));
    EXPECT_EQ(shown.at(25, BAR_HEIGHT / 2), RGB(192, 192, 192));
    DestroyWindow(bar);
}

TEST_F(Bar, PositionIsKeptAndSetRangeChangesNothing)
{
    HWND bar = make_bar(330);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetWindowLongA(bar, 0), 0); // a new bar is at 0
    SendMessageA(bar, PB_SET_POS, 50, 0);
    EXPECT_EQ(GetWindowLongA(bar, 0), 50);
    Picture before = paint_at(bar, 50);
    EXPECT_EQ(SendMessageA(bar, PB_SET_RANGE, 0, MAKELPARAM(0, 1000)), 0);
    EXPECT_EQ(SendMessageA(bar, PB_SET_RANGE, 7, 9), 0);
    EXPECT_EQ(GetWindowLongA(bar, 0), 50);
    InvalidateRect(bar, nullptr, FALSE);
    UpdateWindow(bar);
    Picture after = read_window(bar);
    EXPECT_TRUE(before.pixels == after.pixels);
    EXPECT_EQ(lit_segments(after), 5);
    DestroyWindow(bar);
}

} // namespace
