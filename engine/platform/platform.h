// The engine's few calls into the operating system.  Two implementations:
// posix.cpp and win32.cpp; CMake builds the one of the target.
#pragma once

#include <cstdint>

struct FileStatus {
    int64_t size;
    bool is_directory;
    bool is_executable;
    int64_t modification_time;  // seconds since 1970-01-01 00:00:00 UTC
};

// 0 and the status filled in, or -1 when the path cannot be queried.
int platform_stat(const char *path, FileStatus *status);

// Low-level file access; descriptors are the runtime's.
int platform_open_read(const char *path);
int platform_read(int fd, void *buffer, unsigned count);
int64_t platform_seek(int fd, int64_t offset);  // from the start; -1 on failure
int platform_write(int fd, const void *buffer, unsigned count);
int platform_close(int fd);
