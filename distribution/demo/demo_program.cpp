// The demonstration programs of the VOK distribution, Vok.exe and
// order/Order.exe: one source built twice (DEMO_ORDER selects the order
// program).  Each opens one window that says which version of VOK is
// installed and where, that is the directory the program itself was started
// from, and closes with its button, Escape or the close box.  They stand in
// for the real terminal and order programs so that an installation made by
// SETUP.EXE can be started and seen.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{

#define VOK_VERSION "4.05"
const char CLASS_NAME[] = "VokDemoWindow";
#ifdef DEMO_ORDER
const char WINDOW_TITLE[] = "Order VOK";
const char PROGRAM_TEXT[] = "the VOK order program";
#else
const char WINDOW_TITLE[] = "VOK/Pro " VOK_VERSION;
const char PROGRAM_TEXT[] = "VOK, the terminal program,";
#endif

enum : int { ID_MESSAGE = 100, ID_CLOSE = IDCANCEL };
enum : int { WINDOW_WIDTH = 480, WINDOW_HEIGHT = 170, MARGIN = 16 };
// Room for the program's directory and the sentences around it.
enum : int { MESSAGE_SIZE = 2048, DIRECTORY_SIZE = 1024 };

// The directory this program was started from, without the trailing
// backslash; "(unknown)" when Windows does not tell.
void program_directory(char *out, DWORD size)
{
    DWORD length = GetModuleFileNameA(nullptr, out, size);
    if (length == 0 || length >= size) {
        std::snprintf(out, size, "(unknown)");
        return;
    }
    char *last = std::strrchr(out, '\\');
    if (last != nullptr)
        *last = '\0';
}

void on_create(HWND window)
{
    char directory[DIRECTORY_SIZE];
    program_directory(directory, sizeof directory);
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof message,
                  "VOK/Pro " VOK_VERSION
                  " is installed in\r\n%s\r\n\r\nThis is %s as the demonstration "
                  "distribution ships it: a stand-in that shows this window and does nothing "
                  "else.",
                  directory, PROGRAM_TEXT);

    RECT client;
    GetClientRect(window, &client);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND text = CreateWindowExA(0, "STATIC", message, WS_CHILD | WS_VISIBLE | SS_LEFT, MARGIN,
                                MARGIN, client.right - 2 * MARGIN, client.bottom - 3 * MARGIN - 24,
                                window, reinterpret_cast<HMENU>(ID_MESSAGE), instance, nullptr);
    HWND button =
        CreateWindowExA(0, "BUTTON", "Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        client.right - MARGIN - 88, client.bottom - MARGIN - 24, 88, 24, window,
                        reinterpret_cast<HMENU>(ID_CLOSE), instance, nullptr);
    SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetFocus(button);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CREATE:
        on_create(window);
        return 0;
    case WM_COMMAND:
        if (LOWORD(w) == ID_CLOSE)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, w, l);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    (void)previous;
    (void)command_line;
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = CLASS_NAME;
    if (!RegisterClassA(&window_class))
        return 1;

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExA(0, CLASS_NAME, WINDOW_TITLE, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
