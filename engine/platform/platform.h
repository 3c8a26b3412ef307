// The engine's few calls into the operating system.  Two implementations:
// posix.cpp and win32.cpp; CMake builds the one of the target.
//
// The layer is thin on purpose: each function does one system thing and
// reports the system's error number, while every decision (which message,
// which status) stays in the engine units that call it.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileStatus {
    int64_t size;
    bool is_directory;
    bool is_executable;
    int64_t modification_time; // seconds since 1970-01-01 00:00:00 UTC
};

// 0 and the status filled in, or -1 when the path cannot be queried.
int platform_stat(const char *path, FileStatus *status);

// Low-level file access; descriptors are the runtime's.
int platform_open_read(const char *path);
int platform_read(int fd, void *buffer, unsigned count);
int64_t platform_seek(int fd, int64_t offset); // from the start; -1 on failure
// Writes count bytes; returns the number written (less than count, or -1,
// only when the system refused the rest).
int platform_write(int fd, const void *buffer, unsigned count);
int platform_close(int fd);

// The system's error number of the last failed call of this layer
// (GetLastError on Windows, errno elsewhere).
int platform_last_error();

// ---- Output files and directories ----

// The extraction root as the path mapping holds it (ending in '/'), or null
// for none (output paths are then relative to the current directory).  No
// component of an output path below the root may be a link: the root itself
// may be one (the user chose it), nothing below it.
void platform_set_output_root(const char *root);
// The result of platform_create_output and platform_mkdir when a component
// of the path below the root (the last one included) is a symbolic link, or
// on Windows a junction or other reparse point: nothing was created.
constexpr int PLATFORM_LINK_REFUSED = -2;

// 1 while the output paths below the root carry a UTF-8 member name, else
// 0 (a classic name: the bytes as they are).  On Windows such a path goes
// through the wide-character file functions: the root as the ANSI code
// page has it, the part below it from UTF-8, so that a name outside the
// ANSI code page is written as it is; on POSIX the bytes are the name.
void platform_set_utf8_names(int on);

// Creates or truncates path for binary writing; a descriptor, -1, or
// PLATFORM_LINK_REFUSED.  On POSIX every directory below the root is opened
// relative to the one before without following links, and the file is
// created relative to the last, so a link swapped in meanwhile is never
// followed either.
int platform_create_output(const char *path);
// Creates path for binary writing only when nothing stands there (no file,
// folder or link of that name); a descriptor, or -1 (then nothing was
// changed).  For a place the caller names outside the mapping's walk
// (the member hook's): the test of links below the root is not made.
int platform_create_new_output(const char *path);
// Creates one directory (its parent must exist); 0 on success, -1, or
// PLATFORM_LINK_REFUSED.
int platform_mkdir(const char *path);
// Switches a descriptor (standard output) to binary mode.
void platform_set_binary_mode(int fd);

// 1 when the system understands drive letters ("C:"), else 0.
int platform_has_drive_letters();
// The full path of path (relative names against the current directory)
// into out; its length, or 0 when it cannot be formed or does not fit.
std::size_t platform_full_path(const char *path, char *out, std::size_t size);
// 1 when the volume that holds path names its file system FAT.
int platform_is_fat_volume(const char *path);
// 1 when the volume that holds path keeps only 8.3 names (a FAT volume
// without long names), else 0.  Asks the volume, never opens path itself:
// a name being checked may be a device's.
int platform_short_names_only(const char *path);
// 1 where the file system changes names on its own and takes some as
// devices (Windows: trailing dots and blanks dropped, CON, NUL, COM1 and
// the like opened as devices), else 0.
int platform_has_windows_names();
// 1 when the drive (1 for a) is a removable one.
int platform_is_removable_drive(int drive);
// Sets the label of the volume whose root is root_name; 0 on success.
int platform_set_volume_label(const char *root_name, const char *label);

// ---- File identity ----

// What tells two names of one file apart from two files: device and inode
// on POSIX, volume serial number and file index on Windows.
struct FileIdentity {
    uint64_t volume;
    uint64_t file;
};
// 0 and the identity of the open file fd, or -1.
int platform_descriptor_identity(int fd, FileIdentity *identity);
// 0 and the identity of the existing file at path (asked without reading
// or writing it), or -1 when there is none.
int platform_path_identity(const char *path, FileIdentity *identity);

// ---- Times and attributes ----

// A file time: 100-nanosecond intervals since 1601-01-01 00:00:00, either
// local wall-clock time or UTC, as the function says.
struct PlatformFileTime {
    uint64_t ticks;
};

// A DOS date and time (local) as a local file time; 1, or 0 when the date
// or time is not a valid one.
int platform_dos_to_local_time(unsigned date, unsigned time, PlatformFileTime *local);
// A local file time as UTC; 1, or 0 when it cannot be converted.
int platform_local_to_utc_time(const PlatformFileTime *local, PlatformFileTime *utc);

// Results of platform_set_file_time.
enum : int { SET_TIME_OK = 0, SET_TIME_OPEN_FAILED = 1, SET_TIME_FAILED = 2 };
// Sets the last-write time of an existing file (time may be null: then the
// file is only opened and closed again).
int platform_set_file_time(const char *path, const PlatformFileTime *time);
// Sets the DOS attribute bits of a file (read-only, hidden, system,
// archive); 0 on success.
int platform_set_attributes(const char *path, uint32_t attributes);
// Sets the Unix permission bits (at most 0777) of an open output file, less
// those of the process's umask; 0 on success.  Does nothing on Windows.
int platform_set_unix_mode(int fd, unsigned mode);

// The time zone's rule at a moment: kind and biases in minutes, where
// UTC = local time + bias (+ standard or daylight bias).
enum : int { ZONE_INVALID = -1, ZONE_UNKNOWN = 0, ZONE_STANDARD = 1, ZONE_DAYLIGHT = 2 };
struct ZoneInfo {
    int kind;
    int32_t bias;
    int32_t standard_bias;
    int32_t daylight_bias;
};
// Fills zone for local_seconds (local wall-clock seconds since 1970, used
// where the system can tell the rule in force at that moment; Windows gives
// the rule in force now) and returns its kind.
int platform_time_zone(int64_t local_seconds, ZoneInfo *zone);
