// The GUI test driver's shared part and its main: runs the one scenario
// named on the command line against SETUP.EXE.  See driver.h.
#include "driver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "resources.h"

// Starts the setup program as a child process, works its windows from outside with posted clicks
// and timed messages, and prints each check as an "ok" or "not ok" line. The helpers share this
// one object: start_setup fills in the process handles and the frame window, the window searches
// compare against them, and stop_setup clears them again. Scenario registrations fill a table by
// name before main looks one up. main sets the paths first, runs the scenario, stops a setup still
// running and turns the counts of checks into the exit status.
Driver driver;

// Used in two ways: start_setup finds the frame window by this title, and answer_box expects the
// same title on message boxes.
const char CAPTION[] = "Norvik Install Assistant";

// answer_box compares a box's whole text, so the space before the line breaks counts too.
const char UNINSTALL_QUESTION[] = "VOK will now be uninstalled. \r\n\r\nContinue?";
const char UNINSTALL_REPORT[] = "VOK has been removed from your system (sad but true). \r\n\r\n"
                                "Your data files were left in the program's directory.";
const char NOTHING_FOUND[] =
    "No installation of VOK was found on this system. \r\n\r\nNothing was removed.";

// The question asks whether to go on, so by its wording Yes keeps the installation and No gives it
// up.
const char CANCEL_QUESTION[] = "The program is not completely installed and you are about to "
                               "abort the setup procedure. \r\n\r\nContinue with installation?";

namespace
{

// The scenarios by name; built by the registrations before main runs.
std::map<std::string, ScenarioFunction> &scenarios()
{
    // A static inside the function is built on first use, so a registration in another source file
    // finds the table ready whatever the order in which globals are initialised.
    static std::map<std::string, ScenarioFunction> table;
    return table;
}

// Passed through EnumWindows as its parameter; found stays null when no window fits.
struct FindRecord {
    DWORD process_id;
    HWND exclude;
    HWND found;
};

// TRUE goes on to the next window and FALSE ends the enumeration, so the first fitting window
// wins.
BOOL CALLBACK find_dialog(HWND window, LPARAM parameter)
{
    FindRecord *record = reinterpret_cast<FindRecord *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != record->process_id || window == record->exclude)
        return TRUE;
    // "#32770" is the system's class for dialogs. The frame and message boxes share it, so the
    // frame can only be left out by its handle.
    if (!IsWindowVisible(window) || class_name(window) != "#32770")
        return TRUE;
    record->found = window;
    return FALSE;
}

// text is borrowed and must outlive the enumeration. With folder_tree set it is not read and may
// be null.
struct BoxSearch {
    const std::string *text;
    bool prefix;
    bool folder_tree;
    HWND found;
};

// EnumChildWindows also visits nested children, so the tree is found at whatever depth it lies in
// the dialog.
BOOL CALLBACK find_tree_control(HWND window, LPARAM parameter)
{
    if (class_name(window) == "SysTreeView32") {
        *reinterpret_cast<bool *>(parameter) = true;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level dialog of the setup process but the frame, whose
// message matches the search's text, or that holds a folder tree.
BOOL CALLBACK find_box(HWND window, LPARAM parameter)
{
    BoxSearch *search = reinterpret_cast<BoxSearch *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != driver.process.dwProcessId || window == driver.frame)
        return TRUE;
    if (!IsWindowVisible(window) || class_name(window) != "#32770")
        return TRUE;
    bool match = false;
    if (search->folder_tree) {
        EnumChildWindows(window, find_tree_control, reinterpret_cast<LPARAM>(&match));
    } else {
        std::string shown = message_text(window);
        // A shown text shorter than the prefix does not match, because compare then sees unequal
        // lengths. An empty prefix would match whichever dialog comes first.
        match = search->prefix ? shown.compare(0, search->text->size(), *search->text) == 0
                               : shown == *search->text;
    }
    if (!match)
        return TRUE;
    search->found = window;
    return FALSE;
}

// The enumeration also reaches controls inside a page, so the parent test limits the match to
// dialogs placed directly in the frame.
BOOL CALLBACK find_page(HWND window, LPARAM parameter)
{
    HWND *page = reinterpret_cast<HWND *>(parameter);
    if (GetParent(window) == driver.frame && class_name(window) == "#32770") {
        *page = window;
        return FALSE;
    }
    return TRUE;
}

// Keeps the longest static text, since a message box may have a static control for its icon as
// well. It returns TRUE throughout because a longer text may still follow; on equal lengths the
// first one stays.
BOOL CALLBACK find_text(HWND window, LPARAM parameter)
{
    std::string *found = reinterpret_cast<std::string *>(parameter);
    if (class_name(window) == "Static") {
        std::string text = window_text(window);
        if (text.size() > found->size())
            *found = text;
    }
    return TRUE;
}

} // namespace

ScenarioRegistration::ScenarioRegistration(const char *name, ScenarioFunction run)
{
    // A second registration under the same name replaces the first.
    scenarios()[name] = run;
}

// --- Checks --------------------------------------------------------------

void check(bool ok, const char *format, ...)
{
    // A failed check is only counted and does not end the scenario; a caller that cannot go on has
    // to return by itself.
    va_list arguments;
    va_start(arguments, format);
    std::printf("%s - ", ok ? "ok" : "not ok");
    std::vprintf(format, arguments);
    std::printf("\n");
    va_end(arguments);
    // Flushed line by line, so the results so far are not lost if the driver is ended from
    // outside.
    std::fflush(stdout);
    if (ok)
        ++driver.passed;
    else
        ++driver.failed;
}

void note(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::printf("# ");
    std::vprintf(format, arguments);
    std::printf("\n");
    va_end(arguments);
    std::fflush(stdout);
}

// WM_NULL does nothing, but its answer shows that the frame's thread is taking messages again.
// Without a frame this is a plain wait of 3 times 60 ms; with a hung one each round can take about
// two seconds more.
void settle()
{
    DWORD_PTR ignored;
    for (int i = 0; i < 3; ++i) {
        if (driver.frame)
            SendMessageTimeoutA(driver.frame, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
        Sleep(60);
    }
}

void check_text(HWND window, const char *expected, const char *what)
{
    std::string shown = window_text(window);
    check(shown == expected, "%s reads \"%s\" (shown: \"%s\")", what, expected, shown.c_str());
}

// --- Windows -------------------------------------------------------------

std::string window_text(HWND window)
{
    // WM_GETTEXT is sent because GetWindowText does not fetch a control's text from another
    // process. The time limit keeps a hung setup from hanging the driver, and "<no answer>" tells
    // that case from an empty text. Texts are cut at 4095 characters.
    char text[4096] = "";
    DWORD_PTR length = 0;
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

// A null exclude leaves no window out, so the frame itself can then be the result.
HWND find_setup_dialog(HWND exclude)
{
    FindRecord record = {driver.process.dwProcessId, exclude, nullptr};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&record));
    return record.found;
}

HWND current_page_window()
{
    HWND page = nullptr;
    if (driver.frame)
        EnumChildWindows(driver.frame, find_page, reinterpret_cast<LPARAM>(&page));
    return page;
}

// Tells the page by the controls only it has.
int current_page()
{
    HWND page = current_page_window();
    // 0 means there is no page and -1 a page with none of these controls, so a waiting caller can
    // tell a missing page from an unknown one. A page with several of the controls is taken for
    // the first one tested.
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

// The navigation buttons belong to the frame, not to the page shown in it.
HWND button(int id)
{
    return GetDlgItem(driver.frame, id);
}

// The low four bits hold the button's type, a number and not separate flags, so they are compared
// as a whole.
bool is_default(HWND window)
{
    return (GetWindowLongA(window, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

// GetFocus only knows the calling thread's windows, so setup's thread is asked instead. It is the
// process's first thread, so focus in a window of another thread is not seen.
bool has_focus(HWND window)
{
    GUITHREADINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(driver.process.dwThreadId, &info))
        return false;
    return info.hwndFocus == window;
}

// Posted, not sent: a click may open a modal dialog, and a sent message would not return until
// that dialog closes.
void click(HWND window)
{
    PostMessageA(window, BM_CLICK, 0, 0);
}

// Settles whether or not the page came, so that checks made after a failure also look at a window
// at rest.
bool go(int id, int expected_page, int milliseconds)
{
    click(button(id));
    bool arrived =
        wait_for([expected_page] { return current_page() == expected_page; }, milliseconds);
    settle();
    return arrived;
}

void check_buttons(const char *page, BackState back_state)
{
    HWND back = button(ID_BACK);
    HWND next = button(ID_NEXT);
    HWND cancel = button(ID_CANCEL);
    // A hidden Back button may be enabled or not; otherwise it must be visible and its enabled
    // state must agree with the one asked for.
    bool back_ok =
        back_state == BACK_HIDDEN
            ? !IsWindowVisible(back)
            : IsWindowVisible(back) && (IsWindowEnabled(back) != 0) == (back_state == BACK_ENABLED);
    // Indexed by back_state, so the order must follow the values of BackState.
    const char *names[] = {"hidden", "visible and disabled", "visible and enabled"};
    check(back_ok, "%s: Back is %s", page, names[back_state]);
    check(IsWindowVisible(next) && IsWindowEnabled(next) && is_default(next) && has_focus(next),
          "%s: Next is visible, enabled, default and focused", page);
    check(!is_default(back), "%s: Back has no default look", page);
    check(IsWindowVisible(cancel) && IsWindowEnabled(cancel), "%s: Cancel is usable", page);
    check_text(cancel, "Cancel", "Cancel");
}

// --- Message boxes -------------------------------------------------------

HWND wait_for_message_box(int milliseconds)
{
    // Takes whichever visible dialog of setup is not the frame, whatever it says;
    // wait_for_box_saying is the stricter search.
    HWND box = nullptr;
    wait_for(
        [&box] {
            box = find_setup_dialog(driver.frame);
            return box != nullptr;
        },
        milliseconds);
    return box;
}

HWND find_box_saying(const std::string &text, bool prefix)
{
    BoxSearch search = {&text, prefix, false, nullptr};
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND wait_for_box_saying(const std::string &text, int milliseconds, bool prefix)
{
    HWND box = nullptr;
    wait_for(
        [&] {
            box = find_box_saying(text, prefix);
            return box != nullptr;
        },
        milliseconds);
    return box;
}

// Recognises the dialog by its folder tree alone, so the search needs no text.
HWND wait_for_folder_dialog(int milliseconds)
{
    HWND dialog = nullptr;
    wait_for(
        [&dialog] {
            BoxSearch search = {nullptr, false, true, nullptr};
            EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
            dialog = search.found;
            return dialog != nullptr;
        },
        milliseconds);
    return dialog;
}

// Posted messages are handled in order, so once a text limit posted last has taken effect, those
// posted to the control before it are done. A limit of 260 gives the marker 259; a limit of 1
// gives 2, because setting 0 would mean the control's maximum.
bool drain_posted_messages(HWND edit, int milliseconds)
{
    DWORD_PTR limit = 0;
    SendMessageTimeoutA(edit, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, 2000, &limit);
    // Another limit, whose arrival shows; the old one is put back after.
    const DWORD_PTR marker = limit > 1 ? limit - 1 : limit + 1;
    // This one must be posted to queue behind the others, while the polling below is sent and does
    // not wait in that queue.
    PostMessageA(edit, EM_SETLIMITTEXT, marker, 0);
    bool drained = wait_for(
        [edit, marker] {
            DWORD_PTR now = 0;
            return SendMessageTimeoutA(edit, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, 2000, &now) &&
                   now == marker;
        },
        milliseconds);
    DWORD_PTR ignored;
    SendMessageTimeoutA(edit, EM_SETLIMITTEXT, limit, 0, SMTO_NORMAL, 2000, &ignored);
    return drained;
}

std::string message_text(HWND box)
{
    std::string text;
    EnumChildWindows(box, find_text, reinterpret_cast<LPARAM>(&text));
    return text;
}

// A null box counts as one failed check and ends the call, so callers may pass a search result on
// directly.
void answer_box(HWND box, const char *expected_text, int button_id, const char *shot)
{
    check(box != nullptr, "a message box opens");
    if (!box)
        return;
    check_text(box, CAPTION, "the message box title");
    std::string text = message_text(box);
    check(text == expected_text, "the message box says \"%s\" (shown: \"%s\")", expected_text,
          text.c_str());
    HWND pressed = GetDlgItem(box, button_id);
    check(pressed != nullptr, "the message box has button %d", button_id);
    // Taken before the click, while the box is still on the screen.
    if (shot)
        screenshot(shot);
    if (!pressed)
        return;
    click(pressed);
    wait_for([box] { return !IsWindow(box); });
    check(!IsWindow(box), "the message box closes on button %d", button_id);
}

// Looks for the box by its question, so another dialog that happens to be open is not answered by
// mistake.
void cancel_and_answer(bool answer_yes, const char *shot)
{
    click(button(ID_CANCEL));
    HWND box = wait_for_box_saying(CANCEL_QUESTION);
    check(box != nullptr, "Cancel opens its question");
    if (!box)
        return;
    check(GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO), "the message box has Yes and No");
    answer_box(box, CANCEL_QUESTION, answer_yes ? IDYES : IDNO, shot);
}

// --- Running the setup program -------------------------------------------

bool start_setup(const char *arguments, bool wait_welcome)
{
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    // Quoted so that a path with spaces stays one argument.
    std::string command = "\"" + driver.setup_path + "\"";
    if (arguments && *arguments)
        command += std::string(" ") + arguments;
    // CreateProcessA wants a writable command line, so the text is copied; the iterators leave out
    // the terminating zero, which is added below.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    // Forgets the frame of an earlier run, so that settle and current_page do not use a dead
    // window.
    driver.frame = nullptr;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        driver.dist_dir.c_str(), &startup, &driver.process)) {
        check(false, "SETUP.EXE starts (error %lu)", GetLastError());
        // A zeroed record means "no process" to setup_ended, exit_status and stop_setup.
        std::memset(&driver.process, 0, sizeof(driver.process));
        return false;
    }
    // The frame stays null on this way out, so dialog searches that exclude the frame exclude
    // nothing.
    if (!wait_welcome)
        return true;
    bool found = wait_for(
        [] {
            HWND frame = FindWindowA("#32770", CAPTION);
            if (!frame || !IsWindowVisible(frame))
                return false;
            // Must be set before current_page, which looks for the page inside driver.frame.
            driver.frame = frame;
            return current_page() == DLG_WELCOME;
        },
        20000);
    check(found, "the frame appears with the caption \"%s\" and the welcome page", CAPTION);
    if (found)
        settle();
    return found;
}

// Without a process it counts as ended; 0 milliseconds only asks and does not wait.
bool setup_ended(DWORD milliseconds)
{
    if (!driver.process.hProcess)
        return true;
    return WaitForSingleObject(driver.process.hProcess, milliseconds) == WAIT_OBJECT_0;
}

DWORD exit_status()
{
    // STILL_ACTIVE is also the answer when no process was started.
    DWORD status = STILL_ACTIVE;
    if (driver.process.hProcess)
        GetExitCodeProcess(driver.process.hProcess, &status);
    return status;
}

void stop_setup()
{
    if (!driver.process.hProcess)
        return;
    if (!setup_ended(0)) {
        TerminateProcess(driver.process.hProcess, 99);
        // TerminateProcess returns before the process is gone, so its end is awaited, for five
        // seconds at most.
        WaitForSingleObject(driver.process.hProcess, 5000);
    }
    CloseHandle(driver.process.hProcess);
    CloseHandle(driver.process.hThread);
    // Cleared so that a second call does nothing; main calls this after the scenario, which may
    // have stopped setup itself.
    std::memset(&driver.process, 0, sizeof(driver.process));
    driver.frame = nullptr;
}

// --- Screenshots ---------------------------------------------------------

COLORREF Capture::pixel(int x, int y) const
{
    // Pixels are stored as blue, green, red, with row 0 at the top. The coordinates are not tested
    // and must lie inside the picture.
    const unsigned char *at = &pixels[static_cast<size_t>(y) * stride() + x * 3];
    return RGB(at[2], at[1], at[0]);
}

HBITMAP create_drawing(HDC screen, int width, int height, void **bits)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first, as Capture::pixel expects. Rows are padded to a
    // multiple of four bytes: 130 pixels take 390 bytes, padded to 392.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    *bits = nullptr;
    // The caller deletes the bitmap; the memory behind bits belongs to it and goes with it.
    return CreateDIBSection(screen, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Gives the mean difference per colour byte, from 0 for equal pictures to 255. In a picture of 2
// by 1 pixels with one byte off by 60 it is 60 / 6 = 10. bits must have the size and row layout of
// shown, which must not be empty; the padding bytes are left out.
double mean_difference(const Capture &shown, const void *bits)
{
    const unsigned char *expected = static_cast<const unsigned char *>(bits);
    double total = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width * 3; ++x) {
            int offset = y * shown.stride() + x;
            total += std::abs(int(expected[offset]) - int(shown.pixels[offset]));
        }
    return total / (double(shown.width) * shown.height * 3);
}

Capture capture_screen(RECT area)
{
    Capture shot;
    // The right and bottom edges lie outside the area: from 10 to 110 makes a width of 100.
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    shot.pixels.assign(static_cast<size_t>(shot.stride()) * shot.height, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void *bits = nullptr;
    HBITMAP dib = create_drawing(screen, shot.width, shot.height, &bits);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, area.left, area.top, SRCCOPY);
    // GDI may hold drawing calls back, so they are flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::memcpy(shot.pixels.data(), bits, shot.pixels.size());
    // The bitmap has to leave the device context before it is deleted, and its bits had to be
    // copied before that.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

void write_bmp(const Capture &shot, const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    BITMAPFILEHEADER header;
    BITMAPINFOHEADER info;
    std::memset(&header, 0, sizeof(header));
    std::memset(&info, 0, sizeof(info));
    info.biSize = sizeof(info);
    info.biWidth = shot.width;
    // Negative again, as the captured rows run from top to bottom.
    info.biHeight = -shot.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<DWORD>(shot.pixels.size());
    header.bfType = 0x4D42;
    // The pixels follow both headers directly, at 14 + 40 = 54 bytes.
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
    Sleep(250);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    char file[96];
    // The counter is raised first, so a first shot called "welcome" becomes 01-welcome.bmp, and
    // the files sort in the order taken.
    std::snprintf(file, sizeof(file), "%02d-%s.bmp", ++driver.shots, name);
    write_bmp(capture_screen(screen), driver.shot_dir + "\\" + file);
}

// --- The system ------------------------------------------------------------

bool set_resolution(DWORD dots_per_inch)
{
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop", &key) != ERROR_SUCCESS)
        return false;
    LONG status =
        RegSetValueExA(key, "LogPixels", 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&dots_per_inch), sizeof(dots_per_inch));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool read_registry(HKEY root, const char *key, const char *value, std::string *data, DWORD *type)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    DWORD kind = 0;
    // The first query only fetches the size, the second the data. The extra byte keeps the buffer
    // from being empty for a value without data.
    LONG status = RegQueryValueExA(opened, value, nullptr, &kind, nullptr, &size);
    std::vector<char> buffer(size + 1, 0);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(opened, value, nullptr, &kind,
                                  reinterpret_cast<BYTE *>(buffer.data()), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return false;
    if (data)
        data->assign(buffer.data(), size);
    if (type)
        *type = kind;
    return true;
}

bool write_registry_string(HKEY root, const char *key, const char *value, const char *data)
{
    HKEY opened;
    if (RegCreateKeyA(root, key, &opened) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(data),
                                 static_cast<DWORD>(std::strlen(data) + 1));
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

bool file_exists(const std::string &path)
{
    // True for folders as well as files.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool read_file(const std::string &path, std::string *data)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // Cleared only after the file has opened, so a missing file leaves the caller's data as it
    // was.
    data->clear();
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        data->append(block, got);
    std::fclose(file);
    return true;
}

bool write_file(const std::string &path, const std::string &data)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose stands first so that the file is closed even after a short write; its own failure
    // counts too, since buffered data may only be written then.
    return std::fclose(file) == 0 && ok;
}

std::string join(const std::string &dir, const std::string &name)
{
    // Avoids a doubled backslash after a drive's root such as C:\.
    if (!dir.empty() && dir.back() == '\\')
        return dir + name;
    return dir + "\\" + name;
}

// Visits files and folders of this one level only. A folder that cannot be searched gives no
// visits and no error.
void for_each_entry(const std::string &dir,
                    const std::function<void(const WIN32_FIND_DATAA &)> &visit)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(join(dir, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = entry.cFileName;
        if (name != "." && name != "..")
            visit(entry);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

std::vector<std::string> shell_openings()
{
    std::vector<std::string> openings;
    std::string data;
    // A missing file means that nothing was opened, not that something failed.
    if (!read_file("C:\\vok_test_tools\\opened.txt", &data))
        return openings;
    // For "a\r\nb" the first round takes "a" and moves start to 3, the second takes "b" up to the
    // end at 4 and sets start to 6, which ends the loop. A line break at the end adds no empty
    // entry.
    for (std::size_t start = 0; start < data.size();) {
        std::size_t end = data.find("\r\n", start);
        if (end == std::string::npos)
            end = data.size();
        openings.push_back(data.substr(start, end - start));
        start = end + 2;
    }
    return openings;
}

// --- Main ----------------------------------------------------------------

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto &entry : scenarios())
            std::printf("%s\n", entry.first.c_str());
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: gui_driver SETUP.EXE DIST_DIR SHOT_DIR SCENARIO\n"
                             "       gui_driver --list\n");
        return 2;
    }
    driver.setup_path = argv[1];
    driver.dist_dir = argv[2];
    driver.shot_dir = argv[3];
    auto found = scenarios().find(argv[4]);
    if (found == scenarios().end()) {
        std::fprintf(stderr, "gui_driver: no scenario \"%s\"\n", argv[4]);
        return 2;
    }
    // The result is ignored because the folder may exist already.
    CreateDirectoryA(driver.shot_dir.c_str(), nullptr);
    // The setting stays in the registry, so it is put back to 96 before each scenario in case an
    // earlier one changed it.
    set_resolution(96);
    found->second();
    stop_setup();
    std::printf("%d passed, %d failed\n", driver.passed, driver.failed);
    // A scenario that made no check at all counts as failed too; 2 is kept for wrong arguments.
    return driver.failed || !driver.passed ? 1 : 0;
}
