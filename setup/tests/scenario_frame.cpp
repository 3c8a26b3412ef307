// GUI scenarios of the assistant's frame: the walk over the welcome and
// directory pages with Back, Cancel and the disabled buttons, Escape, and
// the tall picture at large system fonts.
#include <cstdio>

#include "driver.h"
#include "resources.h"

namespace
{

// --- The picture ---------------------------------------------------------

// Mean difference per channel between the picture control on the screen and
// bitmap id of SETUP.EXE drawn at the control's size.
double picture_difference(HWND picture, int id)
{
    RECT area;
    GetWindowRect(picture, &area);
    Capture shown = capture_screen(area);
    HMODULE setup = LoadLibraryExA(driver.setup_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(setup, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) {
        if (setup)
            FreeLibrary(setup);
        return 1e9;
    }
    BITMAP size;
    GetObjectA(bitmap, sizeof(size), &size);
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    void *bits = nullptr;
    HBITMAP drawn = create_drawing(screen, shown.width, shown.height, &bits);
    HGDIOBJ old_source = SelectObject(source, bitmap);
    HGDIOBJ old_target = SelectObject(target, drawn);
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, 0, 0, shown.width, shown.height, source, 0, 0, size.bmWidth, size.bmHeight,
               SRCCOPY);
    GdiFlush();
    double difference = mean_difference(shown, bits);
    SelectObject(source, old_source);
    SelectObject(target, old_target);
    DeleteObject(drawn);
    DeleteObject(bitmap);
    DeleteDC(source);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
    FreeLibrary(setup);
    return difference;
}

void check_picture(int expected_id)
{
    HWND picture = button(ID_PICTURE);
    RECT area;
    GetClientRect(picture, &area);
    double tall = picture_difference(picture, BMP_FRAME_TALL);
    double normal = picture_difference(picture, BMP_FRAME);
    int shown = tall < normal ? BMP_FRAME_TALL : BMP_FRAME;
    check(shown == expected_id,
          "picture control %ld pixels tall shows bitmap %d (differences: 2402 %.1f, 2403 %.1f)",
          long(area.bottom - area.top), expected_id, normal, tall);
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
    check(EqualRect(&area, &page) && IsWindowVisible(current_page_window()),
          "the page is visible and covers the page area");
}

} // namespace

// The walk at normal resolution: welcome, directory page, back, cancel.
GUI_SCENARIO(frame_walk)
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

    click(button(ID_BACK));
    settle();
    check(current_page() == DLG_DIRECTORY, "a disabled Back leaves page 1002 in place");
    // The keyboard can send the command of a disabled button (Enter and
    // Escape do); while the copy thread runs, Next and Cancel are disabled
    // and such a command must change nothing.
    PostMessageA(driver.frame, WM_COMMAND, MAKEWPARAM(ID_BACK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(ID_BACK)));
    EnableWindow(button(ID_NEXT), FALSE);
    PostMessageA(driver.frame, WM_COMMAND, MAKEWPARAM(ID_NEXT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(ID_NEXT)));
    EnableWindow(button(ID_CANCEL), FALSE);
    PostMessageA(driver.frame, WM_COMMAND, MAKEWPARAM(ID_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(ID_CANCEL)));
    PostMessageA(driver.frame, WM_CLOSE, 0, 0);
    // Once every one of them is handled, a box or page they opened is there.
    check(drain_posted_messages(GetDlgItem(current_page_window(), ID_DIRECTORY)),
          "the frame's thread handles the commands");
    check(current_page() == DLG_DIRECTORY && !find_setup_dialog(driver.frame),
          "commands and the close request of disabled buttons change nothing");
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
    check(!setup_ended(300), "Yes keeps the assistant running");
    check(current_page() == DLG_WELCOME, "Yes keeps page 1001");
    // The clicked Cancel keeps the focus, as after any click.
    check(!IsWindowVisible(button(ID_BACK)) && IsWindowVisible(button(ID_NEXT)) &&
              IsWindowEnabled(button(ID_NEXT)),
          "Yes leaves the buttons of page 1001 as they were");

    check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002 again");
    check_buttons("1002 again", BACK_ENABLED);
    cancel_and_answer(false, nullptr);
    bool ended = setup_ended(10000);
    DWORD status = exit_status();
    check(ended && status == 0, "No closes the assistant and the program ends with 0 (%lu)",
          static_cast<unsigned long>(status));
    stop_setup();
}

// Escape asks like Cancel; the driver answers Yes and closes with No.
GUI_SCENARIO(frame_escape)
{
    if (!start_setup())
        return;
    PostMessageA(button(ID_NEXT), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(button(ID_NEXT), WM_KEYUP, VK_ESCAPE, 0xC0000001);
    HWND box = wait_for_box_saying(CANCEL_QUESTION);
    check(box != nullptr, "Escape asks before closing");
    if (box)
        click(GetDlgItem(box, IDNO));
    check(setup_ended(10000), "No to the question after Escape ends the program");
    stop_setup();
}

// Large system fonts: the picture control grows past 300 pixels.
GUI_SCENARIO(frame_tall_picture)
{
    set_resolution(144);
    if (!start_setup())
        return;
    check_picture(BMP_FRAME_TALL);
    screenshot("large-fonts");
    cancel_and_answer(false, nullptr);
    check(setup_ended(10000), "No closes the assistant at large fonts");
    stop_setup();
}
