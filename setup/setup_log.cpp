// The setup's step log.  Owns the one open log file handle.  The file is
// opened for appending with read and write sharing, and every line is
// written with one call and flushed, so a reader sees whole lines as they
// come and an interrupted run loses nothing already logged.
#include "setup_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "command_line.h"
#include "install.h"

namespace
{

struct LogState {
    HANDLE file;
};
LogState log_state = {INVALID_HANDLE_VALUE};

} // namespace

int log_open(const char *path)
{
    log_close();
    if (!path || !*path)
        return 0;
    log_state.file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return log_state.file != INVALID_HANDLE_VALUE ? 1 : 0;
}

void log_line(const char *format, ...)
{
    if (log_state.file == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[2048];
    int length = std::snprintf(line, sizeof(line), "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear,
                               now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    va_list arguments;
    va_start(arguments, format);
    int text = std::vsnprintf(line + length, sizeof(line) - length - 2, format, arguments);
    va_end(arguments);
    if (text < 0)
        text = 0;
    length += text;
    if (length > static_cast<int>(sizeof(line)) - 3)
        length = static_cast<int>(sizeof(line)) - 3; // a longer line is cut, never overrun
    line[length++] = '\r';
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(log_state.file, line, static_cast<DWORD>(length), &written, nullptr);
    FlushFileBuffers(log_state.file);
}

void log_close()
{
    if (log_state.file != INVALID_HANDLE_VALUE)
        CloseHandle(log_state.file);
    log_state.file = INVALID_HANDLE_VALUE;
}

namespace
{

const char *mode_name()
{
    if (setup_switches.silent)
        return setup_switches.mode == MODE_UNINSTALL ? "silent uninstall" : "silent install";
    return setup_switches.mode == MODE_UNINSTALL ? "uninstall" : "install assistant";
}

} // namespace

void start_run_log(const char *command_line, const char *fallback_file)
{
    if (setup_switches.log_file[0]) {
        if (!log_open(setup_switches.log_file) && setup_switches.fault == SWITCH_OK) {
            setup_switches.fault = SWITCH_LOG_NOT_OPENED;
            std::snprintf(setup_switches.fault_word, sizeof(setup_switches.fault_word), "%s",
                          setup_switches.log_file);
            log_open(fallback_file);
        }
    } else {
        log_open(fallback_file);
    }
    log_line("setup started: %s, command line \"%s\"", mode_name(),
             command_line ? command_line : "");
    if (setup_switches.fault != SWITCH_OK && !setup_switches.silent)
        log_line("command line: %s \"%s\" passed over", switch_fault_text(setup_switches.fault),
                 setup_switches.fault_word);
}
