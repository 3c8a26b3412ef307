// The setup's step log.  Owns the one open log file handle.  The file is
// opened for appending with read and write sharing, and every line is
// written with one call and flushed, so a reader sees whole lines as they
// come and an interrupted run loses nothing already logged.
#include "setup_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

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
