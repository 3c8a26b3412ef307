// Win32 implementation of the engine's platform layer, over the runtime's
// low-level file functions.  Every descriptor is opened in binary mode: the
// runtime's text mode would translate line ends in archive data.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

int platform_stat(const char *path, FileStatus *status)
{
    struct _stati64 st;
    if (_stati64(path, &st) != 0) return -1;
    status->size = static_cast<int64_t>(st.st_size);
    status->is_directory = (st.st_mode & _S_IFDIR) != 0;
    status->is_executable = (st.st_mode & _S_IEXEC) != 0;
    status->modification_time = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int platform_open_read(const char *path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

int platform_read(int fd, void *buffer, unsigned count) { return _read(fd, buffer, count); }

int64_t platform_seek(int fd, int64_t offset) { return static_cast<int64_t>(_lseeki64(fd, offset, SEEK_SET)); }

int platform_write(int fd, const void *buffer, unsigned count) { return _write(fd, buffer, count); }

int platform_close(int fd) { return _close(fd); }
