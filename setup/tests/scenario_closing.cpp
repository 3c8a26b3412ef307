// GUI scenario of the closing pages: an installation walked to the
// advertisement page (texts, the bold headline, the link button that opens
// its own address), back to the copying page and forward again, then to the
// finish page (only Done, the picture on the button-face colour), and Done,
// which opens the Start-menu group and ends the program; and the whole road
// from the first page to the removal by the registered uninstall command.
// What the shell is asked to open is read from the test prefix's recorder,
// so no browser or file manager starts.
#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "resources.h"

namespace
{

const char ADVERT_TITLE[] = "Do you need a file transfer tool?";
const char HEADLINE[] = "Then you should definitely test drive our Skydart product!";
const char BODY[] = "Skydart is a file transfer package that allows users and developers to do "
                    "easy and reliable file transfers either manually or as part of other "
                    "software solutions. \r\rPlease find out more at ...";
const char ADDRESS[] = "http://www.norvik.example/skydart/index.html";
const char FINISH_TITLE[] = "Installation finished";
const char FINISH_SUBTITLE[] = "Congratulations! You have successfully installed VOK.";
const COLORREF FINISH_GREY = RGB(204, 204, 204);
const char INSTALL_DIR[] = "C:\\Program Files\\Vok";

// --- Pictures of controls ------------------------------------------------

// A bitmap as 24-bit top-down pixels, in the Capture layout.
Capture bitmap_pixels(HBITMAP bitmap)
{
    BITMAP size;
    GetObjectA(bitmap, sizeof(size), &size);
    Capture pixels;
    pixels.width = size.bmWidth;
    pixels.height = size.bmHeight;
    pixels.pixels.assign(static_cast<size_t>(pixels.stride()) * pixels.height, 0);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, pixels.height, pixels.pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The finish picture as the page must show it: bitmap 2404 of SETUP.EXE
// with its light grey in the button-face colour.  Counts the grey pixels.
Capture expected_finish_picture(int *grey_pixels)
{
    Capture expected = {0, 0, {}};
    HMODULE setup = LoadLibraryExA(driver.setup_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(setup, MAKEINTRESOURCEA(BMP_FINISH), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap) {
        expected = bitmap_pixels(bitmap);
        DeleteObject(bitmap);
    }
    if (setup)
        FreeLibrary(setup);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    *grey_pixels = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            if (expected.pixel(x, y) != FINISH_GREY)
                continue;
            ++*grey_pixels;
            unsigned char *at =
                &expected.pixels[static_cast<size_t>(y) * expected.stride() + x * 3];
            at[0] = GetBValue(face);
            at[1] = GetGValue(face);
            at[2] = GetRValue(face);
        }
    return expected;
}

void check_finish_picture(HWND picture)
{
    RECT area;
    GetWindowRect(picture, &area);
    Capture shown = capture_screen(area);
    int grey = 0;
    Capture expected = expected_finish_picture(&grey);
    check(expected.width > 0 && grey > 0 && GetSysColor(COLOR_BTNFACE) != FINISH_GREY,
          "bitmap 2404 has %d pixels of the light grey, which differs from the button face", grey);
    check(shown.width == expected.width && shown.height == expected.height,
          "the finish picture shows at its size %dx%d (shown %dx%d)", expected.width,
          expected.height, shown.width, shown.height);
    int wrong = 0;
    for (int y = 0; y < shown.height && y < expected.height; ++y)
        for (int x = 0; x < shown.width && x < expected.width; ++x)
            wrong += shown.pixel(x, y) != expected.pixel(x, y);
    check(wrong == 0,
          "the finish picture shows bitmap 2404 with its grey in the button-face "
          "colour (%d pixels differ)",
          wrong);
}

// Mean difference per channel between a text control on the screen and its
// text drawn by the driver in the given font, as a static control draws it.
double text_difference(HWND control, const char *face, int points, int weight)
{
    RECT area;
    GetWindowRect(control, &area);
    Capture shown = capture_screen(area);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void *bits = nullptr;
    HBITMAP drawn = create_drawing(screen, shown.width, shown.height, &bits);
    HGDIOBJ old_bitmap = SelectObject(memory, drawn);
    LOGFONTA font;
    std::memset(&font, 0, sizeof(font));
    font.lfHeight = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    font.lfWeight = weight;
    std::strncpy(font.lfFaceName, face, sizeof(font.lfFaceName) - 1);
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ old_font = SelectObject(memory, handle);
    RECT box = {0, 0, shown.width, shown.height};
    HBRUSH background = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(memory, &box, background);
    DeleteObject(background);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));
    std::string text = window_text(control);
    DrawTextA(memory, text.c_str(), -1, &box, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP);
    GdiFlush();
    double difference = mean_difference(shown, bits);
    SelectObject(memory, old_font);
    SelectObject(memory, old_bitmap);
    DeleteObject(handle);
    DeleteObject(drawn);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return difference;
}

// --- Processes and the shell ---------------------------------------------

// Processes now running under one of the names.
int processes_named(const std::vector<std::string> &names)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        for (const std::string &name : names)
            count += _stricmp(entry.szExeFile, name.c_str()) == 0;
    }
    CloseHandle(snapshot);
    return count;
}

// Waits for the shell's next opening after the count given; "" when none.
std::string wait_for_opening(size_t before)
{
    std::string opened;
    wait_for([&] {
        std::vector<std::string> openings = shell_openings();
        if (openings.size() <= before)
            return false;
        opened = openings[before];
        return true;
    });
    return opened;
}

// The recorder's line for one opening: what, a tab, the current directory.
void check_opening(const std::string &line, const std::string &what, const std::string &directory,
                   const char *description)
{
    std::string expected = what + "\t" + directory;
    check(_stricmp(line.c_str(), expected.c_str()) == 0,
          "%s: the shell opens \"%s\" in \"%s\" "
          "(recorded: \"%s\")",
          description, what.c_str(), directory.c_str(), line.c_str());
    // The recorder ends at once after writing its line.
    check(wait_for([] {
              return processes_named({"open_recorder.exe", "winebrowser.exe", "winefile.exe"}) == 0;
          }),
          "%s: nothing the shell started stays behind", description);
}

std::string group_folder()
{
    std::string programs;
    read_registry(HKEY_CURRENT_USER,
                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                  "Programs", &programs);
    if (!programs.empty() && programs.back() == '\0')
        programs.pop_back();
    return join(programs, "VOK Terminal");
}

// --- The pages -------------------------------------------------------------

// Waits on page 1003 until the transaction has handed back.
bool wait_for_hand_back()
{
    bool done = wait_for(
        [] {
            return window_text(button(ID_SUBTITLE)) == "Copy Complete" &&
                   IsWindowEnabled(button(ID_NEXT)) && is_default(button(ID_NEXT));
        },
        60000);
    settle();
    check(done, "the transaction ends with \"Copy Complete\" and Next enabled and default");
    return done;
}

// Starts the program, walks to page 1003 with INSTALL_DIR as the directory
// and waits there for the hand-back; false when it did not get that far.
bool walk_to_hand_back()
{
    if (!start_setup())
        return false;
    check(go(ID_NEXT, DLG_DIRECTORY), "Next on 1001 loads page 1002");
    HWND field = GetDlgItem(current_page_window(), ID_DIRECTORY);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(INSTALL_DIR));
    check(go(ID_NEXT, DLG_COPYING), "Next on 1002 loads page 1003");
    return wait_for_hand_back();
}

void check_advert_page(const char *when)
{
    HWND page = current_page_window();
    check(current_page() == DLG_ADVERT, "%s: the advertisement page is shown", when);
    check_text(button(ID_TITLE), ADVERT_TITLE, "the title");
    check_text(button(ID_SUBTITLE), " ", "the subtitle (one blank)");
    HWND headline = GetDlgItem(page, ID_LINE_1);
    check_text(headline, HEADLINE, "the headline");
    check(IsWindowVisible(headline), "%s: the headline is shown", when);
    check_text(GetDlgItem(page, ID_LINE_2), BODY, "the body text");
    check_text(GetDlgItem(page, ID_LINK), ADDRESS, "the link button");
    double bold = text_difference(headline, "MS SansSerif", 10, FW_BOLD);
    double normal = text_difference(headline, "MS SansSerif", 10, FW_NORMAL);
    double dialog_font = text_difference(headline, "MS Sans Serif", 8, FW_NORMAL);
    check(bold < normal && bold < dialog_font,
          "%s: the headline is drawn in the bold 10-point font (differences: bold %.2f, normal "
          "%.2f, dialog font %.2f)",
          when, bold, normal, dialog_font);
    check_buttons(when, BACK_ENABLED);
}

} // namespace

GUI_SCENARIO(closing_pages)
{
    if (!walk_to_hand_back())
        return;

    check(go(ID_NEXT, DLG_ADVERT), "Next on 1003 loads page 1004");
    check_advert_page("1004");
    screenshot("advert-page");

    size_t before = shell_openings().size();
    click(GetDlgItem(current_page_window(), ID_LINK));
    check_opening(wait_for_opening(before), ADDRESS, driver.dist_dir, "the link button");
    check(current_page() == DLG_ADVERT && !find_setup_dialog(driver.frame),
          "the link button leaves the advertisement page in place");

    // Back runs the transaction again; forward again shows the page anew.
    check(go(ID_BACK, DLG_COPYING), "Back on 1004 returns to page 1003");
    if (!wait_for_hand_back())
        return;
    check(go(ID_NEXT, DLG_ADVERT), "Next on 1003 loads page 1004 again");
    check_advert_page("1004 again");

    check(go(ID_NEXT, DLG_FINISH), "Next on 1004 loads page 1005");
    HWND page = current_page_window();
    check_text(button(ID_TITLE), FINISH_TITLE, "the title");
    check_text(button(ID_SUBTITLE), FINISH_SUBTITLE, "the subtitle");
    check_text(GetDlgItem(page, ID_LINE_1), "", "the page line");
    HWND done = button(ID_CANCEL);
    check(!IsWindowVisible(button(ID_BACK)) && !IsWindowVisible(button(ID_NEXT)),
          "1005: Back and Next are hidden");
    check_text(done, "Done", "the last button");
    check(IsWindowVisible(done) && IsWindowEnabled(done) && is_default(done) && has_focus(done),
          "1005: Done is visible, enabled, default and focused");
    check_finish_picture(GetDlgItem(page, ID_FINISH_PICTURE));
    screenshot("finish-page");

    before = shell_openings().size();
    click(done);
    bool ended = setup_ended(10000);
    DWORD status = exit_status();
    check(ended && status == 0, "Done ends the program with status 0 (%lu)",
          static_cast<unsigned long>(status));
    std::string group = group_folder();
    check_opening(wait_for_opening(before), group, group, "Done");
    check(shell_openings().size() == before + 1, "Done opens one folder only");
    stop_setup();
}

// The whole road: an installation walked through every page, then removed
// by the uninstall command that it registered.
GUI_SCENARIO(install_and_remove)
{
    if (!walk_to_hand_back())
        return;
    check(go(ID_NEXT, DLG_ADVERT), "Next on 1003 loads page 1004");
    check(go(ID_NEXT, DLG_FINISH), "Next on 1004 loads page 1005");
    click(button(ID_CANCEL));
    check(setup_ended(10000) && exit_status() == 0, "Done ends the installation with status 0");
    stop_setup();
    std::string group = group_folder();
    check(file_exists(join(INSTALL_DIR, "Vok.exe")) && file_exists(join(group, "VOK.LNK")),
          "the program and its group are installed");

    const char *key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VOK4";
    std::string command;
    read_registry(HKEY_LOCAL_MACHINE, key, "UninstallString", &command);
    std::string expected = std::string("\"") + INSTALL_DIR + "\\setup.exe\" -remove";
    expected.push_back('\0');
    check(command == expected, "the registered uninstall command is \"%s\"", command.c_str());
    // The command's program, started as the system's uninstall list does.
    driver.setup_path = join(INSTALL_DIR, "setup.exe");
    if (!start_setup("-remove", false))
        return;
    answer_box(wait_for_box_saying(UNINSTALL_QUESTION, 20000), UNINSTALL_QUESTION, IDYES, nullptr);
    std::string report = std::string("VOK has been removed from your system (sad but true). "
                                     "\r\n\r\nYour data files were left in the program's "
                                     "directory.\r\n(") +
                         INSTALL_DIR + ")";
    answer_box(wait_for_box_saying(report, 15000), report.c_str(), IDOK, nullptr);
    check(setup_ended(10000) && exit_status() == 0, "the uninstall ends with status 0");
    check(!file_exists(join(INSTALL_DIR, "Vok.exe")) &&
              !file_exists(join(INSTALL_DIR, "Readme.txt")) &&
              !file_exists(join(INSTALL_DIR, "order")),
          "the program files and the folder order are removed");
    std::string phonebook;
    check(read_file(join(INSTALL_DIR, "PHONEBK"), &phonebook) && phonebook == "[Phonebook]\r\n",
          "the phone book stays");
    check(!file_exists(group), "the Start-menu group is removed");
    std::string ignored;
    check(!read_registry(HKEY_LOCAL_MACHINE, key, "UninstallPath", &ignored),
          "the uninstall entry is deleted");
}
