// POSIX implementation of the engine's platform layer.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int platform_stat(const char *path, FileStatus *status)
{
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    status->size = static_cast<int64_t>(st.st_size);
    status->is_directory = S_ISDIR(st.st_mode);
    status->is_executable = (st.st_mode & S_IXUSR) != 0;
    status->modification_time = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int platform_open_read(const char *path) { return open(path, O_RDONLY | O_CLOEXEC); }

int platform_read(int fd, void *buffer, unsigned count)
{
    ssize_t got;
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

int64_t platform_seek(int fd, int64_t offset)
{
    return static_cast<int64_t>(lseek(fd, static_cast<off_t>(offset), SEEK_SET));
}

int platform_write(int fd, const void *buffer, unsigned count)
{
    return static_cast<int>(write(fd, buffer, count));
}

int platform_close(int fd) { return close(fd); }
