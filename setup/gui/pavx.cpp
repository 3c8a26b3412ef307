// The GUI and system abstraction layer over Win32: one small function per
// px_ call, each doing the one Win32 thing its name says.
//
// Dialogs: px_LoadDlg creates a modeless dialog from a template and, when the
// dialog manager delivers WM_INITDIALOG, subclasses the dialog window so that
// the caller's procedure sees every later message as a window procedure
// would; px_DefDlgProc hands a message back to the dialog manager.  The
// procedure and the dialog manager's own window procedure are kept as window
// properties, so the layer needs no table of its own.  px_ProcessDlg is the
// modal loop; px_DismissDlg marks the dialog as ended and wakes the loop.
//
// State: px_library (the module whose resources are loaded) and, per thread,
// the two text slots of px_GetText.
#include "pavx.h"

#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

PxLibrary px_library = {nullptr, {0}, 0};

namespace
{

// px_GetText returns one of two slots, used in turn, so that two results
// stay valid together (a title and a text for one message box).  Each thread
// has its own pair, so the copy thread never overwrites the main thread's.
// The pairs hang on a thread-local storage index of Windows' own (the
// compiler's thread_local would bring the posix thread library into the
// program): made at a thread's first call, and freed when a thread that
// px_CreateThread started ends; the main thread's lasts as the process does.
struct PxTextSlots {
    char text[2][1024];
    int next;
};

// The index, allocated once by whichever thread asks first.
DWORD text_slots_index()
{
    static volatile LONG index = static_cast<LONG>(TLS_OUT_OF_INDEXES);
    LONG current = index;
    if (current != static_cast<LONG>(TLS_OUT_OF_INDEXES))
        return static_cast<DWORD>(current);
    DWORD fresh = TlsAlloc();
    if (fresh == TLS_OUT_OF_INDEXES)
        std::abort();
    current = InterlockedCompareExchange(&index, static_cast<LONG>(fresh),
                                         static_cast<LONG>(TLS_OUT_OF_INDEXES));
    if (current == static_cast<LONG>(TLS_OUT_OF_INDEXES))
        return fresh;
    TlsFree(fresh); // another thread was first
    return static_cast<DWORD>(current);
}

// The calling thread's pair.  TlsGetValue clears the thread's last error;
// callers that fetch a text between a failed call and GetLastError keep it.
PxTextSlots &thread_text_slots()
{
    const DWORD last_error = GetLastError();
    DWORD index = text_slots_index();
    auto *slots = static_cast<PxTextSlots *>(TlsGetValue(index));
    if (!slots) {
        slots = static_cast<PxTextSlots *>(std::calloc(1, sizeof(PxTextSlots)));
        if (!slots || !TlsSetValue(index, slots))
            std::abort();
    }
    SetLastError(last_error);
    return *slots;
}

void free_thread_text_slots()
{
    DWORD index = text_slots_index();
    std::free(TlsGetValue(index));
    TlsSetValue(index, nullptr);
}

const char PROP_PROCEDURE[] = "px.procedure";
const char PROP_DEFAULT[] = "px.default";
const char PROP_ENDED[] = "px.ended";
const char PROP_RESULT[] = "px.result";

// The default profile: a bare name, which the profile functions look for in
// the Windows directory.
const char DEFAULT_PROFILE[] = "PAVX.INI";
const char PROFILE_VARIABLE[] = "PX_PROFILE";
// Returned by the profile read for a missing key; no real value looks so.
const char MISSING_VALUE[] = "\x01px:missing\x01";

WNDPROC stored_procedure(HWND window, const char *name)
{
    return reinterpret_cast<WNDPROC>(GetPropA(window, name));
}

// The subclassed dialog's window procedure: every message goes to the
// caller's procedure; the properties go with the window.
LRESULT CALLBACK px_dialog_dispatch(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    WNDPROC procedure = stored_procedure(window, PROP_PROCEDURE);
    LRESULT result =
        procedure ? procedure(window, message, p1, p2) : px_DefDlgProc(window, message, p1, p2);
    if (message == WM_NCDESTROY) {
        RemovePropA(window, PROP_PROCEDURE);
        RemovePropA(window, PROP_DEFAULT);
        RemovePropA(window, PROP_ENDED);
        RemovePropA(window, PROP_RESULT);
    }
    return result;
}

// The dialog procedure given to the dialog manager.  On the first
// WM_INITDIALOG it installs px_dialog_dispatch and passes the message on;
// for every other message, and for a WM_INITDIALOG that the caller's
// procedure hands back through px_DefDlgProc, it answers "not handled", so
// the dialog manager does its default.
INT_PTR CALLBACK px_dialog_start(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    if (message != WM_INITDIALOG || GetPropA(window, PROP_PROCEDURE))
        return FALSE;
    WNDPROC procedure = reinterpret_cast<WNDPROC>(p2);
    SetPropA(window, PROP_PROCEDURE, reinterpret_cast<HANDLE>(procedure));
    LONG_PTR manager =
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(px_dialog_dispatch));
    SetPropA(window, PROP_DEFAULT, reinterpret_cast<HANDLE>(manager));
    return procedure(window, message, p1, p2) ? TRUE : FALSE;
}

struct PxThreadStart {
    PxThreadFunction function;
    void *argument;
};

unsigned __stdcall px_thread_start(void *start_record)
{
    std::unique_ptr<PxThreadStart> start(static_cast<PxThreadStart *>(start_record));
    start->function(start->argument);
    free_thread_text_slots();
    return 0;
}

uint32_t px_attributes(DWORD windows_attributes)
{
    uint32_t bits = 0;
    if (windows_attributes & FILE_ATTRIBUTE_READONLY)
        bits |= PX_FILE_READONLY;
    if (windows_attributes & FILE_ATTRIBUTE_HIDDEN)
        bits |= PX_FILE_HIDDEN;
    if (windows_attributes & FILE_ATTRIBUTE_SYSTEM)
        bits |= PX_FILE_SYSTEM;
    if (windows_attributes & FILE_ATTRIBUTE_DIRECTORY)
        bits |= PX_FILE_DIRECTORY;
    if (windows_attributes & FILE_ATTRIBUTE_ARCHIVE)
        bits |= PX_FILE_ARCHIVE;
    return bits;
}

void px_take_entry(PxFileFind *record, const WIN32_FIND_DATAA &entry)
{
    // cFileName is MAX_PATH bytes, the size of name.
    static_assert(sizeof(entry.cFileName) == sizeof(record->name), "entry names fit the record");
    std::memcpy(record->name, entry.cFileName, sizeof(record->name));
    record->name[sizeof(record->name) - 1] = '\0';
    record->attributes = px_attributes(entry.dwFileAttributes);
}

} // namespace

// --- Life cycle ----------------------------------------------------------

// px_Initialize(instance, home, 0) starts the layer: dialogs and texts come
// from instance; home is recorded (the setup passes ".", its current
// directory).  px_Initialize(PX_SHUTDOWN, 0, 0) ends it.
int px_Initialize(HINSTANCE instance, const char *home, int flags)
{
    (void)flags;
    if (instance == PX_SHUTDOWN) {
        px_library.initialised = 0;
        return 1;
    }
    px_library.instance = instance;
    px_library.home[0] = '\0';
    if (home && std::strlen(home) < sizeof(px_library.home))
        std::strcpy(px_library.home, home);
    px_library.initialised = 1;
    return 1;
}

// Prepares the calling thread for window work: gives it a message queue, so
// that messages sent to its windows and posted to it are delivered.  The
// record notes the thread and that it was prepared.
int px_InitWinThread(uint32_t record[2], int flags, int reserved)
{
    (void)flags;
    (void)reserved;
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    record[0] = GetCurrentThreadId();
    record[1] = 1;
    return 1;
}

// Undoes px_InitWinThread; a zero record (the main thread's) needs nothing.
int px_CleanupWinThread(uint32_t record[2])
{
    record[0] = 0;
    record[1] = 0;
    return 1;
}

// Runs function(argument) on a new thread; returns 1 when it started.
int px_CreateThread(PxThreadFunction function, void *argument)
{
    std::unique_ptr<PxThreadStart> start(new PxThreadStart{function, argument});
    uintptr_t thread = _beginthreadex(nullptr, 0, px_thread_start, start.get(), 0, nullptr);
    if (thread == 0)
        return 0;
    start.release(); // the thread owns it now
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return 1;
}

// --- Dialogs -------------------------------------------------------------

// Creates dialog dialog_id of module (0: the layer's module) as a child of
// parent (0: a top-level dialog); procedure receives WM_INITDIALOG first and
// then every message.  owner and create_data are not used.
HWND px_LoadDlg(HWND parent, HWND owner, WNDPROC procedure, HMODULE module, int dialog_id,
                void *create_data)
{
    (void)owner;
    (void)create_data;
    HINSTANCE source = module ? module : px_library.instance;
    return CreateDialogParamA(source, MAKEINTRESOURCEA(dialog_id), parent, px_dialog_start,
                              reinterpret_cast<LPARAM>(procedure));
}

// The modal loop: shows and activates the dialog and delivers messages, with the dialog
// keyboard (Tab, Enter, Escape), until px_DismissDlg ends it or the dialog
// is destroyed.  Returns the result given to px_DismissDlg.
int px_ProcessDlg(HWND dialog)
{
    if (!IsWindow(dialog))
        return 0;
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    UpdateWindow(dialog);
    while (IsWindow(dialog) && !GetPropA(dialog, PROP_ENDED)) {
        MSG message;
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got == -1)
            break;
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (!IsWindow(dialog))
        return 0;
    int result = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(dialog, PROP_RESULT)));
    RemovePropA(dialog, PROP_ENDED);
    RemovePropA(dialog, PROP_RESULT);
    return result;
}

// Ends the modal loop of dialog with result; the dialog stays until
// px_DestroyWindow.
int px_DismissDlg(HWND dialog, int result)
{
    if (!IsWindow(dialog))
        return 0;
    SetPropA(dialog, PROP_RESULT, reinterpret_cast<HANDLE>(static_cast<intptr_t>(result)));
    SetPropA(dialog, PROP_ENDED, reinterpret_cast<HANDLE>(static_cast<intptr_t>(1)));
    PostMessageA(dialog, WM_NULL, 0, 0);
    return 1;
}

int px_DestroyWindow(HWND window)
{
    return DestroyWindow(window) ? 1 : 0;
}

// Centres window over the window over, or over the screen when over is 0.
int px_CenterWinOverWin(HWND over, HWND window, int flags)
{
    (void)flags;
    RECT area;
    if (over) {
        if (!GetWindowRect(over, &area))
            return 0;
    } else {
        area.left = 0;
        area.top = 0;
        area.right = GetSystemMetrics(SM_CXSCREEN);
        area.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    RECT own;
    if (!GetWindowRect(window, &own))
        return 0;
    int x = area.left + ((area.right - area.left) - (own.right - own.left)) / 2;
    int y = area.top + ((area.bottom - area.top) - (own.bottom - own.top)) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 1
               : 0;
}

HWND px_SubWin(HWND window, int id)
{
    return GetDlgItem(window, id);
}

HWND px_QueryParent(HWND window)
{
    return GetParent(window);
}

// --- Messages ------------------------------------------------------------

// Fills the six-word record for one window message and returns its code.
int32_t px_TranslateMsg(int32_t out[PX_TM_WORDS], HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    (void)window;
    int32_t code = PX_MSG_OTHER;
    if (message == WM_COMMAND)
        code = PX_MSG_COMMAND;
    else if (message == WM_CLOSE)
        code = PX_MSG_CLOSE;
    else if (message == WM_INITDIALOG)
        code = PX_MSG_INIT;
    else if (message >= WM_USER)
        code = static_cast<int32_t>(message);
    out[PX_TM_CODE] = code;
    out[PX_TM_COMMAND] = code == PX_MSG_COMMAND ? static_cast<int32_t>(p1) : 0;
    out[PX_TM_CONTROL] = code == PX_MSG_COMMAND ? static_cast<int32_t>(p2) : 0;
    out[PX_TM_P1] = static_cast<int32_t>(p1);
    out[PX_TM_P2] = static_cast<int32_t>(p2);
    out[PX_TM_MESSAGE] = static_cast<int32_t>(message);
    return code;
}

// The dialog manager's handling of a message of a px_LoadDlg dialog.
LRESULT px_DefDlgProc(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    WNDPROC manager = stored_procedure(window, PROP_DEFAULT);
    if (manager)
        return CallWindowProcA(manager, window, message, p1, p2);
    return DefDlgProcA(window, message, p1, p2);
}

LRESULT px_DefWinProc(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    return DefWindowProcA(window, message, p1, p2);
}

LRESULT px_SendMsg(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    return SendMessageA(window, message, p1, p2);
}

int px_PostMsg(HWND window, UINT message, WPARAM p1, LPARAM p2)
{
    return PostMessageA(window, message, p1, p2) ? 1 : 0;
}

// --- Windows -------------------------------------------------------------

int px_SetWindowText(HWND window, const char *text)
{
    return SetWindowTextA(window, text) ? 1 : 0;
}

// Reads at most size - 1 characters and the terminating NUL; returns the
// length read.
int px_QueryWindowText(HWND window, int size, char *buffer)
{
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    return GetWindowTextA(window, buffer, size);
}

int px_SetWindowTitle(HWND window, const char *caption)
{
    return SetWindowTextA(window, caption) ? 1 : 0;
}

int px_ShowWindow(HWND window, int show)
{
    if (!IsWindow(window))
        return 0;
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    return 1;
}

int px_EnableControl(HWND dialog, int id, int enable)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    EnableWindow(control, enable ? TRUE : FALSE);
    return 1;
}

int px_SetFocus(HWND window)
{
    if (!IsWindow(window))
        return 0;
    SetFocus(window);
    return 1;
}

// Marks rect (left, top, right, bottom), or the whole window when rect is
// 0, for repainting.
int px_InvalidateRect(HWND window, const int32_t *rect, int erase)
{
    if (!rect)
        return InvalidateRect(window, nullptr, erase ? TRUE : FALSE) ? 1 : 0;
    RECT area = {rect[0], rect[1], rect[2], rect[3]};
    return InvalidateRect(window, &area, erase ? TRUE : FALSE) ? 1 : 0;
}

// The window's own area: left, top, right, bottom, with left and top 0.
int px_QueryWinRect(HWND window, int32_t rect[4])
{
    RECT area = {0, 0, 0, 0};
    int ok = GetClientRect(window, &area) ? 1 : 0;
    rect[0] = area.left;
    rect[1] = area.top;
    rect[2] = area.right;
    rect[3] = area.bottom;
    return ok;
}

// The window's placement in its parent's client area (on the screen for a
// top-level window).  GetAncestor, not GetParent: for an owned top-level
// window GetParent gives the owner, whose client area is not its space.
int px_QueryWinPos(HWND window, int32_t position[PX_WP_WORDS])
{
    RECT area = {0, 0, 0, 0};
    int ok = GetWindowRect(window, &area) ? 1 : 0;
    if (ok)
        MapWindowPoints(HWND_DESKTOP, GetAncestor(window, GA_PARENT),
                        reinterpret_cast<POINT *>(&area), 2);
    position[PX_WP_FLAGS] = IsWindowVisible(window) ? PX_SWP_SHOW : PX_SWP_HIDE;
    position[PX_WP_HEIGHT] = area.bottom - area.top;
    position[PX_WP_WIDTH] = area.right - area.left;
    position[PX_WP_Y] = area.top;
    position[PX_WP_X] = area.left;
    position[PX_WP_BEHIND] = 0;
    position[PX_WP_WINDOW] = static_cast<int32_t>(reinterpret_cast<intptr_t>(window));
    return ok;
}

// Applies the parts of a placement that flags name: PX_SWP_SIZE,
// PX_SWP_MOVE, PX_SWP_ZORDER (after behind), PX_SWP_SHOW (and to the top of
// the siblings, unless PX_SWP_ZORDER says otherwise), PX_SWP_HIDE.
int px_SetWindowPos(HWND window, HWND behind, int x, int y, int width, int height, int flags)
{
    UINT how = SWP_NOACTIVATE;
    HWND after = nullptr;
    if (!(flags & PX_SWP_SIZE))
        how |= SWP_NOSIZE;
    if (!(flags & PX_SWP_MOVE))
        how |= SWP_NOMOVE;
    if (flags & PX_SWP_ZORDER)
        after = behind;
    else if (flags & PX_SWP_SHOW)
        after = HWND_TOP;
    else
        how |= SWP_NOZORDER;
    if (flags & PX_SWP_SHOW)
        how |= SWP_SHOWWINDOW;
    if (flags & PX_SWP_HIDE)
        how |= SWP_HIDEWINDOW;
    return SetWindowPos(window, after, x, y, width, height, how) ? 1 : 0;
}

// --- Painting ------------------------------------------------------------

// Starts painting window; the record is released by px_EndPaint.  When
// update_rect is given it receives the area to paint.
PxPaint *px_BeginPaint(HWND window, int32_t *update_rect, int flags)
{
    (void)flags;
    std::unique_ptr<PxPaint> record(new PxPaint());
    record->window = window;
    record->dc = BeginPaint(window, &record->paint);
    if (update_rect) {
        update_rect[0] = record->paint.rcPaint.left;
        update_rect[1] = record->paint.rcPaint.top;
        update_rect[2] = record->paint.rcPaint.right;
        update_rect[3] = record->paint.rcPaint.bottom;
    }
    return record.release();
}

int px_EndPaint(PxPaint *record)
{
    std::unique_ptr<PxPaint> owned(record);
    if (!owned)
        return 0;
    return EndPaint(owned->window, &owned->paint) ? 1 : 0;
}

// Draws a one-pixel 3-D frame along the inside of rect in the system's 3-D
// colours: style -1 the outer line of a sunken well (shadow above and left,
// highlight below and right), style 1 its inner line (dark shadow above and
// left, light below and right).  An outer frame with an inner one just
// inside it is the classic sunken edge of Windows' 3-D controls.
int px_NiceRCL(const int32_t rect[4], PxPaint *record, int style)
{
    RECT area = {rect[0], rect[1], rect[2], rect[3]};
    UINT edge = style < 0 ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
    return DrawEdge(record->dc, &area, edge, BF_RECT) ? 1 : 0;
}

// System values: PX_SV_HIGHLIGHT_COLOUR gives the system's highlight colour
// as RGB; unknown ids give 0.
uint32_t px_QuerySysValue(int id)
{
    if (id == PX_SV_HIGHLIGHT_COLOUR)
        return GetSysColor(COLOR_HIGHLIGHT);
    return 0;
}

// --- Texts and message boxes ---------------------------------------------

// String resource id of instance (0: the layer's module), or an empty text
// when there is none.  The result stays valid until the second next call on
// the same thread.
const char *px_GetText(int id, HINSTANCE instance)
{
    PxTextSlots &slots = thread_text_slots();
    char *slot = slots.text[slots.next];
    slots.next = 1 - slots.next;
    HINSTANCE source = instance ? instance : px_library.instance;
    if (LoadStringA(source, static_cast<UINT>(id), slot, sizeof(slots.text[0])) <= 0)
        slot[0] = '\0';
    return slot;
}

// Shows a message box; returns 1 for Yes (or OK), 0 for No.  Escape or a
// close of the box (IDCANCEL) is No, or Yes with PX_MB_ESCAPE_YES.
int px_MessageBox(HWND owner, const char *title, const char *text, int style)
{
    UINT type = MB_OK;
    if (style & PX_MB_YESNO)
        type = MB_YESNO;
    if (style & PX_MB_DEFAULT_NO)
        type |= MB_DEFBUTTON2;
    if (style & PX_MB_ERROR)
        type |= MB_ICONERROR;
    else if (style & PX_MB_INFORMATION)
        type |= MB_ICONINFORMATION;
    else if (style & PX_MB_QUESTION)
        type |= MB_ICONQUESTION;
    if (!owner)
        type |= MB_TASKMODAL;
    int answer = MessageBoxA(owner, text, title, type);
    if (answer == IDCANCEL && (style & PX_MB_ESCAPE_YES))
        return 1;
    return answer == IDYES || answer == IDOK ? 1 : 0;
}

// --- Files and the profile -----------------------------------------------

// Enumerates the entries that match record->name: PX_FIND_FIRST starts (and
// ends a search the record still holds), PX_FIND_NEXT goes on, PX_FIND_END
// ends.  Returns 0 when an entry was found (or the search ended), nonzero
// when there is none.
int px_FileFindMgr(int mode, PxFileFind *record)
{
    WIN32_FIND_DATAA entry;
    if (mode == PX_FIND_FIRST) {
        if (record->search)
            FindClose(record->search);
        record->search = nullptr;
        record->name[sizeof(record->name) - 1] = '\0';
        HANDLE search = FindFirstFileA(record->name, &entry);
        if (search == INVALID_HANDLE_VALUE)
            return 1;
        record->search = search;
        px_take_entry(record, entry);
        return 0;
    }
    if (mode == PX_FIND_NEXT) {
        if (!record->search || !FindNextFileA(record->search, &entry))
            return 1;
        px_take_entry(record, entry);
        return 0;
    }
    if (mode == PX_FIND_END) {
        if (record->search)
            FindClose(record->search);
        record->search = nullptr;
        return 0;
    }
    return 1;
}

// Reads key of section from the profile into buffer; *size is the buffer's
// size on entry and the text's length on return.  profile names the profile
// file (0: the layer's own store, PX_PROFILE or PAVX.INI).  Returns 1 when
// the key exists and its value fits the buffer; otherwise 0 with an empty
// buffer, so that a cut value is never taken for the real one.
int px_IniMgr(int mode, const char *profile, const char *section, const char *key, char *buffer,
              uint32_t *size)
{
    if (mode != PX_INI_READ_STRING || !size || *size == 0)
        return 0;
    buffer[0] = '\0';
    uint32_t capacity = *size;
    *size = 0;
    char path[260];
    if (!profile) {
        DWORD length = GetEnvironmentVariableA(PROFILE_VARIABLE, path, sizeof(path));
        if (length >= sizeof(path))
            return 0;
        profile = length > 0 ? path : DEFAULT_PROFILE;
    }
    // One byte more than the caller's buffer tells a value that fits from a
    // value that was cut.
    std::vector<char> value(capacity + 1);
    DWORD length = GetPrivateProfileStringA(section, key, MISSING_VALUE, value.data(),
                                            static_cast<DWORD>(value.size()), profile);
    if (std::strcmp(value.data(), MISSING_VALUE) == 0)
        return 0;
    if (length >= capacity)
        return 0;
    std::memcpy(buffer, value.data(), length + 1);
    *size = length;
    return 1;
}

// Reports an assertion whose value is zero in a message box.
int _px_AssertMsg(intptr_t value, const char *expression, const char *file, int line, int flags)
{
    (void)flags;
    if (value)
        return 1;
    char text[600];
    std::snprintf(text, sizeof(text), "Assertion failed: %s\r\nFile: %s, line %d",
                  expression ? expression : "", file ? file : "", line);
    MessageBoxA(nullptr, text, "Assertion failed", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return 0;
}
