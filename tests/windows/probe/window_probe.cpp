// window_probe PROGRAM [ARGUMENTS]: starts a Windows GUI program, waits for
// its first visible top-level window and prints what the window shows, then
// closes it and waits for the program to end.  The output, one line each:
//   window: CLASS: TITLE
//   child: CLASS: TEXT            (every child window, in Z order; the line
//                                  ends of a text are written as "\n")
//   exit: STATUS                  (the program's exit status)
// Status 0 when the window came and the program ended by itself after the
// close; 1 when the program did not start, showed no window within 30
// seconds or did not end within 10 seconds of the close (then it is ended).
#include <windows.h>

#include <cstdio>
#include <string>

namespace
{

enum : DWORD { WINDOW_WAIT_MS = 30000, EXIT_WAIT_MS = 10000, POLL_MS = 100 };
enum : int { TEXT_SIZE = 4096 };

struct Search {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK find_window(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process_id || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

std::string escaped(const char *text)
{
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\r')
            continue;
        if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

void print_window(const char *kind, HWND window)
{
    char class_name[256] = "";
    GetClassNameA(window, class_name, sizeof class_name);
    char text[TEXT_SIZE] = "";
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    std::printf("%s: %s: %s\n", kind, class_name, escaped(text).c_str());
}

BOOL CALLBACK print_child(HWND window, LPARAM)
{
    print_window("child", window);
    return TRUE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_probe PROGRAM [ARGUMENTS]\n");
        return 1;
    }
    std::string command = "\"" + std::string(argv[1]) + "\"";
    for (int i = 2; i < argc; ++i)
        command += std::string(" \"") + argv[i] + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[1], &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "window_probe: cannot start %s (error %lu)\n", argv[1],
                     GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);

    Search search = {process.dwProcessId, nullptr};
    for (DWORD waited = 0; search.found == nullptr && waited < WINDOW_WAIT_MS; waited += POLL_MS) {
        EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            Sleep(POLL_MS);
    }
    int status = 0;
    if (search.found == nullptr) {
        std::fprintf(stderr, "window_probe: %s showed no window\n", argv[1]);
        status = 1;
    } else {
        print_window("window", search.found);
        EnumChildWindows(search.found, print_child, 0);
        PostMessageA(search.found, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, EXIT_WAIT_MS) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "window_probe: %s did not end; ending it\n", argv[1]);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, EXIT_WAIT_MS);
        status = 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    std::printf("exit: %lu\n", code);
    std::fflush(stdout);
    return status;
}
