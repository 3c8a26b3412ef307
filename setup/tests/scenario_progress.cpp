// GUI scenario of the progress bar on the copying page (1003): the bar is
// set to 0, 50 and 100 percent by the driver, which reads the lit segments
// back from the screen and saves a screenshot of each.  The distribution
// holds a small SETUP.FIL (scenarios_progress.py).
#include "driver.h"

#include <cstring>

#include "resources.h"

namespace
{

struct LitRuns {
    int runs;  // runs of touching lit pixels along the middle row
    int first; // first lit pixel from the bar's left edge, -1 without one
    int last;  // last lit pixel
};

LitRuns read_bar(HWND bar)
{
    RECT area;
    GetWindowRect(bar, &area);
    Capture shown = capture_screen(area);
    COLORREF lit = GetSysColor(COLOR_HIGHLIGHT);
    LitRuns result = {0, -1, -1};
    int y = shown.height / 2;
    for (int x = 0; x < shown.width; ++x) {
        if (shown.pixel(x, y) != lit)
            continue;
        if (x == 0 || shown.pixel(x - 1, y) != lit)
            ++result.runs;
        if (result.first < 0)
            result.first = x;
        result.last = x;
    }
    return result;
}

} // namespace

// The bar as the user sees it on the copying page.  Its position comes from
// the driver here (PB_SET_POS, as the copy thread sends it).
GUI_SCENARIO(progress_bar_copying)
{
    SetEnvironmentVariableA("PX_PROFILE", nullptr);
    if (!start_setup())
        return;
    check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002");
    check(go(ID_NEXT, DLG_COPYING), "Next on 1002 loads the copying page");
    HWND bar = GetDlgItem(current_page_window(), ID_PROGRESS);
    check(bar && class_name(bar) == "ProgressBar", "the copying page holds the bar (class \"%s\")",
          bar ? class_name(bar).c_str() : "none");
    if (!bar) {
        stop_setup();
        return;
    }
    // A copying page that installs disables Next until it is done; the
    // driver sets the bar only then, so that no position of the copy thread
    // comes between.
    check(wait_for([] { return IsWindowEnabled(button(ID_NEXT)) != 0; }, 60000),
          "Next is usable on the copying page");
    settle();
    RECT client;
    GetClientRect(bar, &client);
    note("the bar is %ld x %ld pixels", long(client.right), long(client.bottom));
    int cell = (client.right - 6) / 10;
    int half = (cell - 1) / 2;

    const struct {
        unsigned position;
        int runs;
        const char *shot;
    } cases[] = {{0, 0, "bar-0"}, {50, 5, "bar-50"}, {100, 10, "bar-100"}};
    for (const auto &c : cases) {
        DWORD_PTR result = 1;
        SendMessageTimeoutA(bar, 1026, c.position, 0, SMTO_NORMAL, 2000, &result); // PB_SET_POS
        settle();
        screenshot(c.shot);
        LitRuns lit = read_bar(bar);
        int lit_segments = static_cast<int>(c.position / 5);
        int last = lit_segments ? 3 + ((lit_segments - 1) / 2) * cell +
                                      ((lit_segments - 1) % 2) * half + half - 1
                                : -1;
        check(result == 0 && lit.runs == c.runs && lit.first == (c.runs ? 3 : -1) &&
                  lit.last == last,
              "at %u percent the bar shows %d lit cells, pixels 3 to %d (shown: %d cells, %d to "
              "%d)",
              c.position, c.runs, last, lit.runs, lit.first, lit.last);
    }
    stop_setup();
}
