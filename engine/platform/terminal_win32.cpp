// The password question's console on Windows: the console's echo is
// switched off while the line is read with ReadFile (no runtime buffer keeps
// a copy).  A standard input that is no console is never asked.
#include <io.h>
#include <windows.h>

#include "terminal.h"

namespace
{
struct HiddenRead {
    HANDLE console;
    bool active;
    DWORD saved_mode;
};
HiddenRead hidden = {INVALID_HANDLE_VALUE, false, 0};
} // namespace

int platform_is_terminal(int fd)
{
    if (!_isatty(fd))
        return 0;
    DWORD mode;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) ? 1 : 0;
}

void platform_restore_terminal()
{
    if (hidden.active) {
        SetConsoleMode(hidden.console, hidden.saved_mode);
        hidden.active = false;
    }
}

int platform_hide_input(int fd)
{
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return -1;
    hidden.console = console;
    hidden.saved_mode = mode;
    hidden.active = true;
    if (!SetConsoleMode(console, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                     ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT)) {
        hidden.active = false;
        return -1;
    }
    FlushConsoleInputBuffer(console);
    return 0;
}

int platform_read_hidden_line(char *line, std::size_t size)
{
    std::size_t n = 0;
    bool got_line = false;
    while (hidden.active) {
        char c;
        DWORD got = 0;
        if (!ReadFile(hidden.console, &c, 1, &got, nullptr) || got == 0)
            break;
        got_line = true;
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        if (n + 1 < size)
            line[n++] = c;
    }
    line[n] = '\0';
    platform_restore_terminal();
    return got_line ? static_cast<int>(n) : -1;
}
