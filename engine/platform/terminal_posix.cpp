// The password question's terminal on POSIX systems: the echo is switched
// off with the terminal's local modes while the line is read, one byte at a
// time with read(), so that no copy of the answer stays in a stdio buffer.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.h"

namespace
{
struct HiddenRead {
    int fd;
    bool active;
    struct termios saved;
};
HiddenRead hidden = {-1, false, {}};
} // namespace

int platform_is_terminal(int fd)
{
    return isatty(fd) ? 1 : 0;
}

void platform_restore_terminal()
{
    if (hidden.active) {
        tcsetattr(hidden.fd, TCSAFLUSH, &hidden.saved);
        hidden.active = false;
    }
}

int platform_hide_input(int fd)
{
    if (tcgetattr(fd, &hidden.saved) != 0)
        return -1;
    struct termios quiet = hidden.saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    hidden.fd = fd;
    hidden.active = true;
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
        hidden.active = false;
        return -1;
    }
    return 0;
}

int platform_read_hidden_line(char *line, std::size_t size)
{
    std::size_t n = 0;
    bool got_line = false;
    while (hidden.active) {
        char c;
        const ssize_t r = read(hidden.fd, &c, 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got_line = true;
        if (c == '\n' || c == '\r')
            break;
        if (n + 1 < size)
            line[n++] = c;
    }
    line[n] = '\0';
    platform_restore_terminal();
    return got_line ? static_cast<int>(n) : -1;
}
