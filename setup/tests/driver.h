// The GUI test driver's shared part: the record of the running check, the
// SETUP.EXE process it drives, and the means to find the assistant's
// windows, read their texts and states, click buttons, answer message boxes,
// read the registry and files back and save screenshots.  Each scenario is a
// function in a file of its own, registered with GUI_SCENARIO; gui_test.sh
// runs one scenario per test, in a Wine prefix and an Xvfb display of its
// own, with the scenario's distribution directory as SETUP.EXE's current
// directory.
//
// gui_driver SETUP.EXE DIST_DIR SHOT_DIR SCENARIO
// gui_driver --list
//
// Prints one "ok" or "not ok" line per check and a closing count; exits 1
// when a check failed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct Driver {
    std::string setup_path; // SETUP.EXE inside dist_dir
    std::string dist_dir;   // the distribution directory, SETUP.EXE's current directory
    std::string shot_dir;
    int passed;
    int failed;
    int shots;
    PROCESS_INFORMATION process;
    HWND frame;
};
extern Driver driver;

// The caption of the frame and of every message box.
extern const char CAPTION[];
// The uninstall's question, its report (the scenarios add the line with the
// installation directory) and its answer when it finds nothing.
extern const char UNINSTALL_QUESTION[];
extern const char UNINSTALL_REPORT[];
extern const char NOTHING_FOUND[];
// The question that Cancel and Escape ask before the installation is done.
extern const char CANCEL_QUESTION[];

// --- Scenarios -----------------------------------------------------------

typedef void (*ScenarioFunction)();

// Adds a scenario to the driver's table; used through GUI_SCENARIO.
struct ScenarioRegistration {
    ScenarioRegistration(const char *name, ScenarioFunction run);
};

// GUI_SCENARIO(name) { body } defines and registers the scenario "name"
// (letters, digits and '_'); the build makes one CTest test of each,
// setup.gui.name.
#define GUI_SCENARIO(name)                                                                         \
    static void scenario_##name();                                                                 \
    static const ScenarioRegistration registration_##name(#name, scenario_##name);                 \
    static void scenario_##name()

// --- Checks --------------------------------------------------------------

void check(bool ok, const char *format, ...) __attribute__((format(printf, 2, 3)));
void note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Waits until the frame's thread has handled everything sent before.
void settle();

template <typename Condition> bool wait_for(Condition condition, int milliseconds = 8000)
{
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}

void check_text(HWND window, const char *expected, const char *what);

// --- Windows -------------------------------------------------------------

std::string window_text(HWND window);
std::string class_name(HWND window);

// A visible top-level dialog of the setup process other than exclude.
HWND find_setup_dialog(HWND exclude);
HWND current_page_window();
// The id of the page shown (DLG_WELCOME ... DLG_FINISH), 0 without one.
int current_page();
// A control of the frame.
HWND button(int id);
bool is_default(HWND window);
bool has_focus(HWND window);
// Clicks a button as a user would; posted, so that a message box it opens
// does not hold the driver.
void click(HWND window);
// Clicks a frame button and waits for a page; true when it arrived.
bool go(int id, int expected_page, int milliseconds = 8000);

// Back's state on a page: hidden, or visible and enabled or disabled.
enum BackState { BACK_HIDDEN, BACK_DISABLED, BACK_ENABLED };
// Back as given, Next visible, enabled, default and focused, Cancel usable.
void check_buttons(const char *page, BackState back_state);

// --- Message boxes -------------------------------------------------------

// Waits for a message box of the setup process (any top-level dialog but
// the frame); null when none came.
HWND wait_for_message_box(int milliseconds = 8000);
// A message box of the setup process whose message is text (with prefix:
// begins with it); null when none is shown.
HWND find_box_saying(const std::string &text, bool prefix = false);
// Waits for the message box that says text (with prefix: begins with it),
// passing over boxes with other messages, so that a box which a slower or
// faster machine shows sooner or later is never taken for it; null when it
// did not come.
HWND wait_for_box_saying(const std::string &text, int milliseconds = 8000, bool prefix = false);
// Waits for the shell's folder dialog (the setup's top-level dialog with a
// folder tree); null when it did not come.
HWND wait_for_folder_dialog(int milliseconds = 8000);
// Waits until the thread of edit (an edit control) has handled every
// message posted to its windows before: posts a change of the control's
// text limit behind them, waits for it and puts the old limit back.  False
// when it did not come.
bool drain_posted_messages(HWND edit, int milliseconds = 8000);
// The longest static text of a message box: its message.
std::string message_text(HWND box);
// Checks the box's title and text, optionally saves a screenshot, presses
// the button id (IDYES, IDNO, IDOK ...) and waits until the box is gone.
void answer_box(HWND box, const char *expected_text, int button_id, const char *shot);
// Presses Cancel and answers the cancel question.
void cancel_and_answer(bool answer_yes, const char *shot);

// --- Running the setup program -------------------------------------------

// Starts SETUP.EXE with arguments (may be empty) in the distribution
// directory.  With wait_welcome, waits for the frame and its welcome page.
bool start_setup(const char *arguments = "", bool wait_welcome = true);
bool setup_ended(DWORD milliseconds);
// The exit status of the ended program, or 259 while it runs.
DWORD exit_status();
// Ends the program if it still runs and closes its handles.
void stop_setup();

// --- Screenshots ---------------------------------------------------------

// A screen rectangle as a top-down 24-bit DIB.
struct Capture {
    int width;
    int height;
    std::vector<unsigned char> pixels; // rows of BGR, each padded to 4 bytes
    int stride() const { return ((width * 3 + 3) / 4) * 4; }
    // The colour of one pixel as a COLORREF (0x00BBGGRR).
    COLORREF pixel(int x, int y) const;
};
Capture capture_screen(RECT area);
// A top-down 24-bit DIB section of width x height, laid out as a Capture's
// pixels, for drawing what a control should show; bits receives its pixels.
HBITMAP create_drawing(HDC screen, int width, int height, void **bits);
// Mean difference per channel between a capture and the pixels of a drawing
// of the same size made by create_drawing.
double mean_difference(const Capture &shown, const void *bits);
// Saves the whole screen as SHOT_DIR\NN-name.bmp; the test script turns it
// into a PNG file.
void screenshot(const char *name);
void write_bmp(const Capture &shot, const std::string &path);

// --- The system ------------------------------------------------------------

// Sets HKCU "Control Panel\Desktop" LogPixels, which Wine reads at start.
bool set_resolution(DWORD dots_per_inch);
// Reads a registry value; false when absent.  type receives its type.
bool read_registry(HKEY root, const char *key, const char *value, std::string *data,
                   DWORD *type = nullptr);
bool write_registry_string(HKEY root, const char *key, const char *value, const char *data);
bool file_exists(const std::string &path);
bool read_file(const std::string &path, std::string *data);
bool write_file(const std::string &path, const std::string &data);
// dir, a backslash unless dir ends with one, and name.
std::string join(const std::string &dir, const std::string &name);
// Calls visit for each file and folder in dir but "." and "..", in the
// order the directory search gives them.
void for_each_entry(const std::string &dir,
                    const std::function<void(const WIN32_FIND_DATAA &)> &visit);

// What the shell was asked to open so far: one entry per "open" of a web
// address or folder, as "ADDRESS-OR-FOLDER<tab>CURRENT-DIRECTORY", recorded
// by the test prefix's stand-in for the browser and the file manager.
std::vector<std::string> shell_openings();
