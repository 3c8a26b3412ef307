// Install state: the record InstallState that every unit of the setup
// shares, and the small routines several of them call (paths, texts,
// copying, fonts, controls, known folders, emptying a folder).  The lowest
// layer of the setup with the product's facts: it includes nothing of the
// setup.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Every path buffer: 259 characters and the terminating NUL.
enum : int { PATH_SIZE = 260 };

// Modes the command line selects.
enum : int { MODE_INSTALL = 0, MODE_UNINSTALL = 1 };

// Kinds of query_known_folder.
enum : int { KNOWN_FOLDER_PROGRAMS = 0, KNOWN_FOLDER_PROGRAM_FILES = 1 };

// The setup front end's one process-wide record.  Zero at start except
// current_page, which starts at the welcome page.
struct InstallState {
    HINSTANCE instance;
    HWND frame_window;
    uint32_t main_thread_record[2];
    int32_t current_page;
    HWND page_window;
    HWND copy_frame_window;
    HWND copy_page_window;
    char previous_home_path[PATH_SIZE];
    char install_dir[PATH_SIZE];
    char startmenu_folder[PATH_SIZE];
    int32_t previous_install_found;
    int32_t copy_configuration;
    uint32_t copied_bytes;
    // The folder of SETUP.FIL and the files copied beside it: the current
    // directory or the folder of SETUP.EXE (empty: the current directory).
    char distribution_dir[PATH_SIZE];
};
extern InstallState install_state;

ATOM register_window_class(const char *class_name, WNDPROC procedure, UINT class_style,
                           int icon_id);

// Writes dir, a backslash unless dir ends with one, and name into out
// (PATH_SIZE bytes).  Returns 1, or 0 with out empty when the path would not
// fit.
int join_path(char *out, const char *dir, const char *name);

// A text of the string table with each "%s" replaced by the text next()
// returns, called once per "%s" in order, and each "%%" by "%" (the only
// placeholders the table's texts use).
template <typename Next> std::string expand_text(const char *text, Next next)
{
    std::string result;
    for (const char *at = text; *at; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            result += next();
            ++at;
        } else if (at[0] == '%' && at[1] == '%') {
            result += '%';
            ++at;
        } else {
            result += *at;
        }
    }
    return result;
}

// A text of the string table with each "%s" replaced by argument and each
// "%%" by "%" (the only placeholders the table's texts use).  The result
// grows with the argument, so no text is ever cut.
std::string format_text(const char *text, const char *argument);

int copy_file(const char *source, const char *target);

// The path of a file of the distribution (install_state.distribution_dir,
// or the bare name while that is empty) in out (PATH_SIZE bytes).  Returns
// 1, or 0 with out empty when it would not fit.
int distribution_path(char *out, const char *name);

// Sets the text of the control id of window.
void set_control_text(HWND window, int id, const char *value);

HFONT make_font(const char *face, int points, int bold, int italic);

// The character height make_font asks for at a resolution in dots per inch.
int font_height(int points, int dots_per_inch);

void set_default_button(HWND button, int on);

int query_known_folder(int kind, char *out);

int clear_folder(const char *dir);
