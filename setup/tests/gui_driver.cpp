// The GUI test driver: starts SETUP.EXE, finds the assistant's frame by its
// caption, reads the controls' texts and states, clicks Back, Next and
// Cancel, answers the message boxes through their buttons and checks the
// navigation and the button states of the pages that exist.  Saves a
// screenshot (BMP) of each state it reaches; the test script turns them into
// PNG files.
//
// gui_driver SETUP.EXE SHOT_DIR
//
// Prints one "ok" or "not ok" line per check and a closing count; exits 1
// when a check failed.  Runs under Wine, in a virtual desktop, with the
// setup program started from its own directory.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources.h"

namespace
{

// start_setup finds the frame by this caption and cancel_and_answer expects it as the title of the
// message box. If the program's caption changes, start_setup waits its full time and no page gets
// checked.
const char CAPTION[] = "Norvik Install Assistant";
// Compared byte for byte with the box's text, so the space before the first line break and the
// empty line count. Because the question is whether to continue, Yes keeps the assistant running
// and No ends it.
const char CANCEL_QUESTION[] = "The program is not completely installed and you are about to "
                               "abort the setup procedure. \r\n\r\nContinue with installation?";

// One record serves the whole run. The paths and counters last across the walks, while process and
// frame belong to the running setup program and are replaced by each start_setup, so stop_setup
// has to close the handles before the next start.
struct Driver {
    std::string setup_path;
    std::string shot_dir;
    int passed;
    int failed;
    int shots;
    PROCESS_INFORMATION process;
    HWND frame;
};
// Static storage starts zeroed, so the counters need no setting up in main.
Driver driver;

void __attribute__((format(printf, 2, 3))) check(bool ok, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::printf("%s - ", ok ? "ok" : "not ok");
    std::vprintf(format, arguments);
    std::printf("\n");
    va_end(arguments);
    // Flushed line by line, so that the results so far reach a redirected output even if the
    // driver hangs or is killed later.
    std::fflush(stdout);
    if (ok)
        ++driver.passed;
    else
        ++driver.failed;
}

// Waits until the frame's thread has handled everything sent before.
void settle()
{
    DWORD_PTR ignored;
    // A sent WM_NULL can overtake posted messages such as those from click, so its answer alone
    // does not prove that they are done. Three rounds with pauses give the frame's thread at least
    // 180 ms for them.
    for (int i = 0; i < 3; ++i) {
        // The time limit keeps a frame that does not answer from holding the driver: each round
        // then costs about 2 seconds.
        SendMessageTimeoutA(driver.frame, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
        Sleep(60);
    }
}

// Tries the condition before each 50 ms sleep: the default of 8000 gives 160 tries and a last one
// after the final sleep. Only the sleeps are counted, so a slow condition makes the real wait
// longer.
template <typename Condition> bool wait_for(Condition condition, int milliseconds = 8000)
{
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    // Catches a condition that came true during the last sleep; with 0 milliseconds this is the
    // only try.
    return condition();
}

std::string window_text(HWND window)
{
    char text[1024] = "";
    DWORD_PTR length = 0;
    // WM_GETTEXT is sent directly because GetWindowText does not fetch the text of a control in
    // another process. The text is cut at 1023 characters, and a window that does not answer
    // within 2 seconds yields a marker that fails the comparison and shows up in the check's line.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                             SMTO_NORMAL, 2000, &length))
        return "<no answer>";
    return text;
}

std::string class_name(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// --- Finding windows -----------------------------------------------------

struct FindRecord {
    DWORD process_id;
    HWND exclude;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE stops, so the first match in EnumWindows'
// order is kept.
BOOL CALLBACK find_dialog(HWND window, LPARAM parameter)
{
    FindRecord *record = reinterpret_cast<FindRecord *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != record->process_id || window == record->exclude)
        return TRUE;
    // "#32770" is the system's class for dialogs, message boxes included. The frame has the same
    // class, which is why callers looking for a message box pass it as exclude.
    if (!IsWindowVisible(window) || class_name(window) != "#32770")
        return TRUE;
    record->found = window;
    return FALSE;
}

// A visible top-level dialog of the setup process other than exclude.
HWND find_setup_dialog(HWND exclude)
{
    FindRecord record = {driver.process.dwProcessId, exclude, nullptr};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&record));
    return record.found;
}

BOOL CALLBACK find_page(HWND window, LPARAM parameter)
{
    HWND *page = reinterpret_cast<HWND *>(parameter);
    // EnumChildWindows visits descendants at all depths, so the parent test is what limits the
    // match to dialogs placed directly in the frame.
    if (GetParent(window) == driver.frame && class_name(window) == "#32770") {
        *page = window;
        return FALSE;
    }
    return TRUE;
}

HWND current_page_window()
{
    HWND page = nullptr;
    EnumChildWindows(driver.frame, find_page, reinterpret_cast<LPARAM>(&page));
    return page;
}

// Tells the page by the controls only it has.
int current_page()
{
    HWND page = current_page_window();
    // 0 means that the frame holds no page, as can happen between two pages; the -1 at the end
    // means a page with none of the controls tested here. Callers that poll treat both as "not
    // there yet".
    if (!page)
        return 0;
    if (GetDlgItem(page, ID_DIRECTORY))
        return DLG_DIRECTORY;
    if (GetDlgItem(page, ID_PROGRESS))
        return DLG_COPYING;
    if (GetDlgItem(page, ID_LINK))
        return DLG_ADVERT;
    if (GetDlgItem(page, ID_FINISH_PICTURE))
        return DLG_FINISH;
    if (GetDlgItem(page, ID_LINE_3))
        return DLG_WELCOME;
    return -1;
}

HWND button(int id)
{
    return GetDlgItem(driver.frame, id);
}

bool is_default(HWND window)
{
    // The low four bits of a button's style are its type, not separate flags, so they are compared
    // as a whole: 0x50010001 & 0x0F gives 1, BS_DEFPUSHBUTTON, while a plain push button gives 0.
    return (GetWindowLongA(window, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

bool has_focus(HWND window)
{
    GUITHREADINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    // GetFocus would only tell the focus of the driver's own thread, so the setup's first thread
    // is asked. The call fails unless cbSize is set.
    if (!GetGUIThreadInfo(driver.process.dwThreadId, &info))
        return false;
    return info.hwndFocus == window;
}

// Clicks a button as a user would; posted, so that a message box it opens
// does not hold the driver.
void click(HWND window)
{
    PostMessageA(window, BM_CLICK, 0, 0);
}

// --- Screenshots ---------------------------------------------------------

// Copies a screen rectangle into a top-down 24-bit DIB.
struct Capture {
    int width;
    int height;
    std::vector<unsigned char> pixels; // rows of BGR, each padded to 4 bytes
    // DIB rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gives (18 / 4)
    // * 4 = 16; a width of 4 needs 12 and stays at 12.
    int stride() const { return ((width * 3 + 3) / 4) * 4; }
};

Capture capture_screen(RECT area)
{
    Capture shot;
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    shot.pixels.assign(static_cast<size_t>(shot.stride()) * shot.height, 0);
    // This is the DC of the whole screen, so area is in screen coordinates and whatever covers
    // that area is captured with it.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    // A negative height makes the DIB top-down, so that its first row is the top one, as in
    // Capture.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, area.left, area.top, SRCCOPY);
    // GDI may hold drawing calls back in a batch; they must be carried out before the pixels are
    // read through bits.
    GdiFlush();
    // The memory behind bits belongs to the DIB and goes with it, so the pixels are copied out
    // before DeleteObject.
    std::memcpy(shot.pixels.data(), bits, shot.pixels.size());
    // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

void write_bmp(const Capture &shot, const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    // An unwritable path leaves out the screenshot without counting as a failed check.
    if (!file)
        return;
    BITMAPFILEHEADER header;
    BITMAPINFOHEADER info;
    std::memset(&header, 0, sizeof(header));
    std::memset(&info, 0, sizeof(info));
    info.biSize = sizeof(info);
    info.biWidth = shot.width;
    // Negative as in capture_screen, which lets the rows be written in the order and with the
    // padding they already have.
    info.biHeight = -shot.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<DWORD>(shot.pixels.size());
    // The letters "BM" as a little-endian word, the mark of a BMP file.
    header.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54. A 1024 x 768 screen has rows of
    // 3072 bytes, so 2359296 bytes of pixels and a file of 2359350.
    header.bfOffBits = sizeof(header) + sizeof(info);
    header.bfSize = header.bfOffBits + info.biSizeImage;
    std::fwrite(&header, sizeof(header), 1, file);
    std::fwrite(&info, sizeof(info), 1, file);
    std::fwrite(shot.pixels.data(), 1, shot.pixels.size(), file);
    std::fclose(file);
}

void screenshot(const char *name)
{
    settle();
    // settle only covers message handling; this pause leaves time for the painting to reach the
    // screen.
    Sleep(250);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    char file[64];
    // The number is raised before use and runs on across the walks, so the first file is
    // 01-welcome.bmp and the names sort in the order of the states reached.
    std::snprintf(file, sizeof(file), "%02d-%s.bmp", ++driver.shots, name);
    write_bmp(capture_screen(screen), driver.shot_dir + "\\" + file);
}

// --- The picture ---------------------------------------------------------

// Mean difference per channel between the picture control on the screen and
// bitmap id of SETUP.EXE drawn at the control's size.
double picture_difference(HWND picture, int id)
{
    RECT area;
    GetWindowRect(picture, &area);
    // Taken from the screen and not from the control, so the picture has to be uncovered when this
    // runs.
    Capture shown = capture_screen(area);
    // Loaded as a data file, SETUP.EXE only supplies its resources and none of its code runs in
    // the driver.
    HMODULE setup = LoadLibraryExA(driver.setup_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(setup, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) {
        if (setup)
            FreeLibrary(setup);
        // Far above 255, the largest mean a real comparison can give, so a bitmap that cannot be
        // loaded loses against one that can.
        return 1e9;
    }
    BITMAP size;
    GetObjectA(bitmap, sizeof(size), &size);
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shown.width;
    info.bmiHeader.biHeight = -shown.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP drawn = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old_source = SelectObject(source, bitmap);
    HGDIOBJ old_target = SelectObject(target, drawn);
    // This mode drops or repeats whole pixels without blending them. The expected drawing depends
    // on it, as another mode would change the colours wherever the bitmap is scaled.
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, 0, 0, shown.width, shown.height, source, 0, 0, size.bmWidth, size.bmHeight,
               SRCCOPY);
    GdiFlush();
    const unsigned char *expected = static_cast<const unsigned char *>(bits);
    double total = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width * 3; ++x) {
            // Both images have the same width, depth and row order, so one offset serves both.
            // Rows start at multiples of the stride while x stops at width * 3, which leaves the
            // padding bytes out: at width 5, row 1 starts at 16 and bytes 15 and 31 are skipped.
            int offset = y * shown.stride() + x;
            total += std::abs(int(expected[offset]) - int(shown.pixels[offset]));
        }
    SelectObject(source, old_source);
    SelectObject(target, old_target);
    DeleteObject(drawn);
    DeleteObject(bitmap);
    DeleteDC(source);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
    FreeLibrary(setup);
    // Divided by the number of channel values compared, so the result lies between 0 for equal
    // pictures and 255, whatever the control's size.
    return total / (double(shown.width) * shown.height * 3);
}

void check_picture(int expected_id)
{
    HWND picture = button(ID_PICTURE);
    RECT area;
    GetClientRect(picture, &area);
    double tall = picture_difference(picture, BMP_FRAME_TALL);
    double normal = picture_difference(picture, BMP_FRAME);
    // The closer of the two bitmaps is taken as the one shown, so no limit for small drawing
    // differences is needed. Equal differences count as BMP_FRAME.
    int shown = tall < normal ? BMP_FRAME_TALL : BMP_FRAME;
    check(shown == expected_id,
          "picture control %ld pixels tall shows bitmap %d (differences: 2402 %.1f, 2403 %.1f)",
          long(area.bottom - area.top), expected_id, normal, tall);
}

// --- Running the setup program -------------------------------------------

bool start_setup()
{
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    // The quotes keep a path with spaces together as the program's name.
    std::string command = "\"" + driver.setup_path + "\"";
    // CreateProcess takes the command line as a writable buffer, so the string is copied and given
    // its closing zero by hand.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &driver.process)) {
        check(false, "SETUP.EXE starts (error %lu)", GetLastError());
        return false;
    }
    bool found = wait_for(
        [] {
            HWND frame = FindWindowA("#32770", CAPTION);
            if (!frame || !IsWindowVisible(frame))
                return false;
            // Set before current_page is called, because that looks for the page among the
            // children of driver.frame.
            driver.frame = frame;
            return current_page() == DLG_WELCOME;
        },
        20000);
    check(found, "the frame appears with the caption \"%s\" and the welcome page", CAPTION);
    if (found)
        settle();
    return found;
}

bool setup_ended(DWORD milliseconds)
{
    // With 0 milliseconds this only asks and does not wait; otherwise it returns as soon as the
    // process ends.
    if (WaitForSingleObject(driver.process.hProcess, milliseconds) != WAIT_OBJECT_0)
        return false;
    return true;
}

void stop_setup()
{
    if (!setup_ended(0)) {
        TerminateProcess(driver.process.hProcess, 99);
        // TerminateProcess only starts the ending; the wait lets the old process and its windows
        // go before another walk starts the program again.
        WaitForSingleObject(driver.process.hProcess, 5000);
    }
    CloseHandle(driver.process.hProcess);
    CloseHandle(driver.process.hThread);
    driver.frame = nullptr;
}

// --- Checks --------------------------------------------------------------

void check_text(HWND window, const char *expected, const char *what)
{
    std::string shown = window_text(window);
    check(shown == expected, "%s reads \"%s\" (shown: \"%s\")", what, expected, shown.c_str());
}

// Back's state on a page: hidden, or visible and enabled or disabled.
enum BackState { BACK_HIDDEN, BACK_DISABLED, BACK_ENABLED };

// Expects the state right after a page has loaded. Next must still have the focus, so a click on
// another button beforehand would fail the check.
void check_buttons(const char *page, BackState back_state)
{
    HWND back = button(ID_BACK);
    HWND next = button(ID_NEXT);
    HWND cancel = button(ID_CANCEL);
    // For a hidden Back only the visibility counts, not whether it is enabled. In the other two
    // cases it must be visible and its enabled state must match.
    bool back_ok =
        back_state == BACK_HIDDEN
            ? !IsWindowVisible(back)
            : IsWindowVisible(back) && (IsWindowEnabled(back) != 0) == (back_state == BACK_ENABLED);
    // Indexed by BackState, so the order must follow the enum.
    const char *names[] = {"hidden", "visible and disabled", "visible and enabled"};
    check(back_ok, "%s: Back is %s", page, names[back_state]);
    check(IsWindowVisible(next) && IsWindowEnabled(next) && is_default(next) && has_focus(next),
          "%s: Next is visible, enabled, default and focused", page);
    check(!is_default(back), "%s: Back has no default look", page);
    check(IsWindowVisible(cancel) && IsWindowEnabled(cancel), "%s: Cancel is usable", page);
    check_text(cancel, "Cancel", "Cancel");
}

void check_welcome_page(const char *when)
{
    HWND page = current_page_window();
    check(current_page() == DLG_WELCOME, "%s: the welcome page is shown", when);
    check_text(button(ID_TITLE), "Welcome to VOK", "the title");
    check_text(button(ID_SUBTITLE), "", "the subtitle");
    check_text(GetDlgItem(page, ID_LINE_1), "You are about to install the terminal program VOK.",
               "welcome line 1");
    check_text(GetDlgItem(page, ID_LINE_2),
               "This assistant will guide you through the installation.", "welcome line 2");
    check_text(GetDlgItem(page, ID_LINE_3), "Click 'Next' to continue ....", "welcome line 3");
}

// The page covers the page area of the frame.
void check_page_placement()
{
    RECT area, page;
    GetWindowRect(button(ID_PAGE_AREA), &area);
    GetWindowRect(current_page_window(), &page);
    // Both rectangles are in screen coordinates, so they can be compared although the two windows
    // are separate.
    check(EqualRect(&area, &page) && IsWindowVisible(current_page_window()),
          "the page is visible and covers the page area");
}

HWND wait_for_message_box()
{
    HWND box = nullptr;
    wait_for([&box] {
        // The page is a child window and not top-level, so it is not mistaken for a message box
        // here.
        box = find_setup_dialog(driver.frame);
        return box != nullptr;
    });
    return box;
}

BOOL CALLBACK find_text(HWND window, LPARAM parameter)
{
    std::string *found = reinterpret_cast<std::string *>(parameter);
    if (class_name(window) == "Static") {
        std::string text = window_text(window);
        // Keeping the longest text finds the message without knowing its control's id, even when
        // the box has another static control, such as one for an icon.
        if (text.size() > found->size())
            *found = text;
    }
    return TRUE;
}

// Presses Cancel and checks the question; answer_yes chooses the answer.
void cancel_and_answer(bool answer_yes, const char *shot)
{
    click(button(ID_CANCEL));
    HWND box = wait_for_message_box();
    check(box != nullptr, "Cancel opens a message box");
    // The remaining steps need the box, so its absence costs one failed check and not a series of
    // them.
    if (!box)
        return;
    check_text(box, CAPTION, "the message box title");
    std::string text;
    EnumChildWindows(box, find_text, reinterpret_cast<LPARAM>(&text));
    check(text == CANCEL_QUESTION, "the message box asks text 3030 (shown: \"%s\")", text.c_str());
    HWND yes = GetDlgItem(box, IDYES);
    HWND no = GetDlgItem(box, IDNO);
    check(yes && no, "the message box has Yes and No");
    // The picture has to be taken before the answer, which closes the box.
    if (shot)
        screenshot(shot);
    click(answer_yes ? yes : no);
    wait_for([box] { return !IsWindow(box); });
    check(!IsWindow(box), "the message box closes on %s", answer_yes ? "Yes" : "No");
}

bool go(int id, int expected_page)
{
    click(button(id));
    bool arrived = wait_for([expected_page] { return current_page() == expected_page; });
    // The page's window can exist before the frame has finished setting focus and button states;
    // callers read those right after go returns.
    settle();
    return arrived;
}

// The walk at normal resolution: welcome, directory page, back, cancel.
void walk_assistant()
{
    if (!start_setup())
        return;
    check_text(driver.frame, CAPTION, "the frame caption");
    check(!(GetWindowLongA(driver.frame, GWL_STYLE) & WS_SYSMENU), "the frame has no close box");
    check(GetForegroundWindow() == driver.frame, "the frame is the active window");
    check_welcome_page("at start");
    check_page_placement();
    check_buttons("1001 at start", BACK_DISABLED);
    check_text(button(ID_NEXT), "Next", "Next");
    check_text(button(ID_BACK), "Back", "Back");
    check_picture(BMP_FRAME);
    screenshot("welcome");

    check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002");
    check_page_placement();
    check_buttons("1002", BACK_DISABLED);
    screenshot("directory-page");

    // BM_CLICK on a disabled button sends no command, so this covers the mouse's way; the posted
    // WM_COMMAND messages below go round the button.
    click(button(ID_BACK));
    settle();
    check(current_page() == DLG_DIRECTORY, "a disabled Back leaves page 1002 in place");
    // The keyboard can send the command of a disabled button (Enter and
    // Escape do); while the copy thread runs, Next and Cancel are disabled
    // and such a command must change nothing.
    PostMessageA(driver.frame, WM_COMMAND, MAKEWPARAM(ID_BACK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(ID_BACK)));
    // Each button is disabled before its command is posted, so that the frame is certain to handle
    // the command with the button already disabled.
    EnableWindow(button(ID_NEXT), FALSE);
    PostMessageA(driver.frame, WM_COMMAND, MAKEWPARAM(ID_NEXT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(ID_NEXT)));
    EnableWindow(button(ID_CANCEL), FALSE);
    PostMessageA(driver.frame, WM_COMMAND, MAKEWPARAM(ID_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(ID_CANCEL)));
    PostMessageA(driver.frame, WM_CLOSE, 0, 0);
    settle();
    // Gives a message box opened by mistake time to appear before its absence is checked.
    Sleep(300);
    check(current_page() == DLG_DIRECTORY && !find_setup_dialog(driver.frame),
          "commands and the close request of disabled buttons change nothing");
    // Both are needed again: go and cancel_and_answer work by clicks, which a disabled button
    // ignores.
    EnableWindow(button(ID_NEXT), TRUE);
    EnableWindow(button(ID_CANCEL), TRUE);

    // A successful transaction enables Back; the driver does it here.
    EnableWindow(button(ID_BACK), TRUE);
    check(go(ID_BACK, DLG_WELCOME), "Back on 1002 returns to page 1001");
    check_welcome_page("after Back");
    check_buttons("1001 reached by Back", BACK_HIDDEN);
    screenshot("welcome-after-back");

    cancel_and_answer(true, "cancel-question");
    settle();
    // Waits up to 300 ms, so that a program on its way out is noticed and not taken for one that
    // stays.
    check(!setup_ended(300), "Yes keeps the assistant running");
    check(current_page() == DLG_WELCOME, "Yes keeps page 1001");
    // The clicked Cancel keeps the focus, as after any click.
    check(!IsWindowVisible(button(ID_BACK)) && IsWindowVisible(button(ID_NEXT)) &&
              IsWindowEnabled(button(ID_NEXT)),
          "Yes leaves the buttons of page 1001 as they were");

    check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002 again");
    // Back was enabled by the driver on the first visit to this page, then hidden on page 1001; it
    // is expected to come back visible and still enabled.
    check_buttons("1002 again", BACK_ENABLED);
    cancel_and_answer(false, nullptr);
    bool ended = setup_ended(10000);
    // A value other than 0, so that the check fails if the status cannot be read.
    DWORD status = 99;
    GetExitCodeProcess(driver.process.hProcess, &status);
    check(ended && status == 0, "No closes the assistant and the program ends with 0 (%lu)",
          static_cast<unsigned long>(status));
    stop_setup();
}

// Escape asks like Cancel; the driver answers Yes and closes with No.
void escape_asks()
{
    if (!start_setup())
        return;
    // Posted to Next because it has the focus after the start, as a real key press would go there.
    // The last argument is the key's state word: a repeat count of 1 here, and for the release
    // also the two top bits, which say that the key was down and is going up.
    PostMessageA(button(ID_NEXT), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(button(ID_NEXT), WM_KEYUP, VK_ESCAPE, 0xC0000001);
    HWND box = wait_for_message_box();
    check(box != nullptr, "Escape asks before closing");
    if (box)
        click(GetDlgItem(box, IDNO));
    // Without a box nothing was answered; this then waits 10 seconds and fails, and stop_setup
    // ends the program.
    check(setup_ended(10000), "No to the question after Escape ends the program");
    stop_setup();
}

// Large system fonts: the picture control grows past 300 pixels.
void walk_tall_picture()
{
    if (!start_setup())
        return;
    check_picture(BMP_FRAME_TALL);
    screenshot("large-fonts");
    cancel_and_answer(false, nullptr);
    check(setup_ended(10000), "No closes the assistant at large fonts");
    stop_setup();
}

bool set_resolution(DWORD dots_per_inch)
{
    HKEY key;
    // Opens the key if it exists and creates it otherwise, so a fresh registry works too.
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop", &key) != ERROR_SUCCESS)
        return false;
    LONG status =
        RegSetValueExA(key, "LogPixels", 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&dots_per_inch), sizeof(dots_per_inch));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_driver SETUP.EXE SHOT_DIR\n");
        // Status 2 keeps a wrong call apart from 1, which stands for failed checks.
        return 2;
    }
    driver.setup_path = argv[1];
    driver.shot_dir = argv[2];
    // The result is ignored because the directory may already exist. Only the last part of the
    // path is created.
    CreateDirectoryA(driver.shot_dir.c_str(), nullptr);

    // The resolution has to be written before the setup program starts; a change while it runs
    // would not belong to the walk that follows.
    set_resolution(96);
    walk_assistant();
    escape_asks();
    // 144 is one and a half times the usual 96, which is what makes the picture control tall
    // enough for the other bitmap.
    set_resolution(144);
    walk_tall_picture();
    // Put back so that programs started later with the same registry find the normal resolution.
    set_resolution(96);

    std::printf("%d passed, %d failed\n", driver.passed, driver.failed);
    return driver.failed ? 1 : 0;
}
