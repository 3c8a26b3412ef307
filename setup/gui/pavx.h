// The GUI and system abstraction layer: the 35 px_ functions the setup
// program calls for windows, dialogs, messages, texts, files and the profile.
//
// Each function does one Win32 thing and nothing more, so that it can be read
// against the Win32 documentation line by line.  The layer's process-wide
// state is the record px_library (the module whose resources it loads); the
// two text slots of px_GetText are kept per thread.  Callers: every unit of
// the setup front end, on the main thread and on the copy thread.
//
// The profile store behind px_IniMgr is an INI file read with the Windows
// profile functions: by default "PAVX.INI" in the Windows directory; the
// environment variable PX_PROFILE, when set and not empty, names another
// file (tests use it).
#pragma once

#include <windows.h>

#include <cstdint>

// Translated message codes of px_TranslateMsg (word 0 of its record).
enum : int32_t {
    PX_MSG_OTHER = 0,    // any message without a code of its own
    PX_MSG_COMMAND = 32, // WM_COMMAND; word 1 holds id and notification
    PX_MSG_CLOSE = 41,   // WM_CLOSE, the close request
    PX_MSG_INIT = 59,    // WM_INITDIALOG, the first message a dialog sees
};
// Messages from WM_USER on are passed through with their own number as code.

// Words of the px_TranslateMsg record.
enum : int {
    PX_TM_CODE = 0,    // translated code
    PX_TM_COMMAND = 1, // command: low 16 bits control id, high 16 notification
    PX_TM_CONTROL = 2, // command: the control's window
    PX_TM_P1 = 3,      // first parameter, raw
    PX_TM_P2 = 4,      // second parameter, raw
    PX_TM_MESSAGE = 5, // the Windows message number
    PX_TM_WORDS = 6,
};

// Flags of px_SetWindowPos and word 0 of the px_QueryWinPos record.
enum : int32_t {
    PX_SWP_SIZE = 1,
    PX_SWP_MOVE = 2,
    PX_SWP_ZORDER = 4, // place after the window given as second argument
    PX_SWP_SHOW = 8,   // show the window, on top of its siblings
    PX_SWP_HIDE = 16,
};

// Words of the px_QueryWinPos record: placement in the parent's client area.
enum : int {
    PX_WP_FLAGS = 0, // PX_SWP_SHOW when visible, else PX_SWP_HIDE
    PX_WP_HEIGHT = 1,
    PX_WP_WIDTH = 2,
    PX_WP_Y = 3,
    PX_WP_X = 4,
    PX_WP_BEHIND = 5, // always 0
    PX_WP_WINDOW = 6, // the window itself
    PX_WP_WORDS = 7,
};

// Styles of px_MessageBox: bits that combine.
enum : int {
    PX_MB_QUESTION = 1,     // question icon
    PX_MB_ERROR = 4,        // error icon, OK button
    PX_MB_INFORMATION = 8,  // information icon, OK button
    PX_MB_YESNO = 16,       // Yes and No buttons
    PX_MB_DEFAULT_NO = 128, // No is the default answer
    PX_MB_ESCAPE_YES = 256, // Escape, or closing the box, answers Yes
};

// Attribute bits of PxFileFind::attributes.
enum : uint32_t {
    PX_FILE_READONLY = 1,
    PX_FILE_HIDDEN = 2,
    PX_FILE_SYSTEM = 4,
    PX_FILE_DIRECTORY = 8,
    PX_FILE_ARCHIVE = 32,
};

// Modes of px_FileFindMgr.
enum : int { PX_FIND_FIRST = 0, PX_FIND_NEXT = 1, PX_FIND_END = 2 };

// Mode of px_IniMgr: read a string.
enum : int { PX_INI_READ_STRING = 2 };

// px_QuerySysValue: the colour of highlighted things, such as progress.
enum : int { PX_SV_HIGHLIGHT_COLOUR = 17 };

// The search record of px_FileFindMgr.  name holds the pattern on the first
// call and each entry's name after it; search is zero before the first call
// and after the end.
struct PxFileFind {
    char name[260];
    uint32_t attributes;
    HANDLE search;
};

// The paint record of px_BeginPaint; its first word is the device context.
struct PxPaint {
    HDC dc;
    HWND window;
    PAINTSTRUCT paint;
};

// The layer's process-wide state.
struct PxLibrary {
    HINSTANCE instance; // module whose dialogs and texts are loaded
    char home[260];     // the directory handed to px_Initialize
    int initialised;
};
extern PxLibrary px_library;

typedef void (*PxThreadFunction)(void *argument);

// The shutdown argument of px_Initialize.
inline HINSTANCE const PX_SHUTDOWN = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1));

// Life cycle.
int px_Initialize(HINSTANCE instance, const char *home, int flags);
int px_InitWinThread(uint32_t record[2], int flags, int reserved);
int px_CleanupWinThread(uint32_t record[2]);
int px_CreateThread(PxThreadFunction function, void *argument);

// Dialogs.
HWND px_LoadDlg(HWND parent, HWND owner, WNDPROC procedure, HMODULE module, int dialog_id,
                void *create_data);
int px_ProcessDlg(HWND dialog);
int px_DismissDlg(HWND dialog, int result);
int px_DestroyWindow(HWND window);
int px_CenterWinOverWin(HWND over, HWND window, int flags);
HWND px_SubWin(HWND window, int id);
HWND px_QueryParent(HWND window);

// Messages.
int32_t px_TranslateMsg(int32_t out[PX_TM_WORDS], HWND window, UINT message, WPARAM p1, LPARAM p2);
LRESULT px_DefDlgProc(HWND window, UINT message, WPARAM p1, LPARAM p2);
LRESULT px_DefWinProc(HWND window, UINT message, WPARAM p1, LPARAM p2);
LRESULT px_SendMsg(HWND window, UINT message, WPARAM p1, LPARAM p2);
int px_PostMsg(HWND window, UINT message, WPARAM p1, LPARAM p2);

// Windows.
int px_SetWindowText(HWND window, const char *text);
int px_QueryWindowText(HWND window, int size, char *buffer);
int px_SetWindowTitle(HWND window, const char *caption);
int px_ShowWindow(HWND window, int show);
int px_EnableControl(HWND dialog, int id, int enable);
int px_SetFocus(HWND window);
int px_InvalidateRect(HWND window, const int32_t *rect, int erase);
int px_QueryWinRect(HWND window, int32_t rect[4]);
int px_QueryWinPos(HWND window, int32_t position[PX_WP_WORDS]);
int px_SetWindowPos(HWND window, HWND behind, int x, int y, int width, int height, int flags);

// Painting.
PxPaint *px_BeginPaint(HWND window, int32_t *update_rect, int flags);
int px_EndPaint(PxPaint *record);
int px_NiceRCL(const int32_t rect[4], PxPaint *record, int style);
uint32_t px_QuerySysValue(int id);

// Texts and message boxes.
const char *px_GetText(int id, HINSTANCE instance);
int px_MessageBox(HWND owner, const char *title, const char *text, int style);

// Files and the profile.
int px_FileFindMgr(int mode, PxFileFind *record);
int px_IniMgr(int mode, const char *profile, const char *section, const char *key, char *buffer,
              uint32_t *size);

// Reports a zero value of an asserted expression.
int _px_AssertMsg(intptr_t value, const char *expression, const char *file, int line, int flags);
