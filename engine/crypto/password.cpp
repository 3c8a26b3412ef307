// Password sources and the one buffer that holds the password.  See
// password.h.  Reading the file and the terminal goes through descriptors,
// byte by byte or into a local block that is cleared, so that no stdio
// buffer keeps a copy.
#include "password.h"

#include <cstdlib>
#include <cstring>

#include "../archive.h"
#include "../engine.h"
#include "../headers.h"
#include "../platform/platform.h"
#include "../platform/terminal.h"
#include "secret.h"

namespace
{

// The longest password kept; a longer line is cut here.
constexpr std::size_t PASSWORD_SIZE = 1024;

enum : int { SOURCE_NONE = 0, SOURCE_COMMAND_LINE, SOURCE_FILE };

struct PasswordState {
    bool interactive_enabled;
    int option_source;     // SOURCE_* given on the command line
    const char *file_name; // of --password-file
    bool resolved;         // the fixed sources have been read
    bool fixed;            // and one of them is the source
    bool from_terminal;    // the buffer holds a terminal answer
    char asked_for_archive[ARCHIVE_NAME_SIZE];
    std::size_t length;
    bool have_password;
    char password[PASSWORD_SIZE];
    char command_line[PASSWORD_SIZE];
};
PasswordState state = {};

void forget_password()
{
    clear_secret(state.password, sizeof state.password);
    state.length = 0;
    state.have_password = false;
    state.from_terminal = false;
}

void keep(const char *text, std::size_t length)
{
    forget_password();
    if (length >= PASSWORD_SIZE)
        length = PASSWORD_SIZE - 1;
    std::memcpy(state.password, text, length);
    state.password[length] = '\0';
    state.length = length;
    state.have_password = length > 0;
}

// The first line of the password file, without its line end.
void read_password_file()
{
    const int fd = platform_open_read(state.file_name);
    if (fd < 0) {
        err_printf("error:  cannot read password file %s\n", state.file_name);
        return;
    }
    char block[PASSWORD_SIZE];
    std::size_t n = 0;
    while (n < sizeof block) {
        const int got = platform_read(fd, block + n, static_cast<unsigned>(sizeof block - n));
        if (got <= 0)
            break;
        n += static_cast<std::size_t>(got);
        if (std::memchr(block, '\n', n) != nullptr)
            break;
    }
    platform_close(fd);
    const void *line_end = std::memchr(block, '\n', n);
    if (line_end != nullptr)
        n = static_cast<std::size_t>(static_cast<const char *>(line_end) - block);
    if (n > 0 && block[n - 1] == '\r')
        --n;
    keep(block, n);
    clear_secret(block, sizeof block);
}

bool terminal_usable()
{
    return state.interactive_enabled && platform_is_terminal(fileno(streams.in));
}

// Asks on the terminal; the answer replaces the buffer's password.
void ask_terminal()
{
    forget_password();
    // The echo goes off before the question shows, so that nothing typed
    // after it is echoed.
    const int hidden = platform_hide_input(fileno(streams.in));
    err_printf("[%s] %s password: ", archive.archive_name, shown_name(headers.member_name));
    std::fflush(streams.err);
    const int n = hidden == 0 ? platform_read_hidden_line(state.password, PASSWORD_SIZE) : -1;
    err_printf("\n");
    std::fflush(streams.err);
    if (n > 0) {
        state.length = static_cast<std::size_t>(n);
        state.have_password = true;
    } else {
        clear_secret(state.password, sizeof state.password);
    }
    state.from_terminal = true;
    std::strncpy(state.asked_for_archive, archive.archive_name, ARCHIVE_NAME_SIZE - 1);
    state.asked_for_archive[ARCHIVE_NAME_SIZE - 1] = '\0';
}

// Reads the command line's, the file's or the environment's password once
// per call.  True when one of them is the source.
bool fixed_source()
{
    if (!state.resolved) {
        state.resolved = true;
        state.fixed = true;
        if (state.option_source == SOURCE_COMMAND_LINE) {
            keep(state.command_line, std::strlen(state.command_line));
            clear_secret(state.command_line, sizeof state.command_line);
        } else if (state.option_source == SOURCE_FILE) {
            read_password_file();
        } else {
            const char *variable =
                state.interactive_enabled ? std::getenv("KEXTRA_PASSWORD") : nullptr;
            if (variable != nullptr && variable[0] != '\0')
                keep(variable, std::strlen(variable));
            else
                state.fixed = false;
        }
    }
    return state.fixed;
}

} // namespace

void enable_interactive_passwords()
{
    state.interactive_enabled = true;
}

void password_from_command_line(char *value)
{
    clear_secret(state.command_line, sizeof state.command_line);
    std::size_t length = std::strlen(value);
    const std::size_t kept = length < PASSWORD_SIZE ? length : PASSWORD_SIZE - 1;
    std::memcpy(state.command_line, value, kept);
    state.command_line[kept] = '\0';
    clear_secret(value, length);
    state.option_source = SOURCE_COMMAND_LINE;
    state.file_name = nullptr;
}

void password_from_file(const char *path)
{
    clear_secret(state.command_line, sizeof state.command_line);
    state.option_source = SOURCE_FILE;
    state.file_name = path;
}

void clear_passwords()
{
    forget_password();
    clear_secret(state.command_line, sizeof state.command_line);
    state.option_source = SOURCE_NONE;
    state.file_name = nullptr;
    state.resolved = false;
    state.fixed = false;
    state.asked_for_archive[0] = '\0';
}

int password_source_available()
{
    if (state.option_source != SOURCE_NONE)
        return 1;
    if (!state.interactive_enabled)
        return 0;
    const char *variable = std::getenv("KEXTRA_PASSWORD");
    if (variable != nullptr && variable[0] != '\0')
        return 1;
    return terminal_usable() ? 1 : 0;
}

int password_can_ask_again()
{
    return state.from_terminal && terminal_usable() ? 1 : 0;
}

const char *member_password(int again, std::size_t *length)
{
    if (fixed_source()) {
        if (again || !state.have_password)
            return nullptr;
    } else if (!terminal_usable()) {
        return nullptr;
    } else if (again || !state.from_terminal ||
               std::strcmp(state.asked_for_archive, archive.archive_name) != 0) {
        // A new archive, or the answer did not fit: ask (again).
        ask_terminal();
    }
    if (!state.have_password)
        return nullptr;
    *length = state.length;
    return state.password;
}
