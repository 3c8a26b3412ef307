// POSIX implementation of the engine's platform layer.  A POSIX system has
// no drive letters and no volume labels, so those queries answer "none";
// the read-only attribute maps to the write permission bits, and the time
// zone rule is the C library's local-time offset at the moment in question.
// Output files and directories below the extraction root are reached by a
// walk that opens each directory relative to the one before without
// following links.  Owns PlatformState (the error number of the last failed
// call, the extraction root, and the directory of the last output file).
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

struct PlatformState {
    int last_error;
    std::string output_root; // empty: the current directory
    int root_directory = -1; // the root, opened at its first use in a run
    bool umask_read = false; // umask_bits read in this run
    mode_t umask_bits;
    // The last output file: its path, the descriptor of its directory and
    // its name there, so that finishing it follows no link either.
    std::string output_path;
    int output_directory = -1;
    std::string output_leaf;
};
static PlatformState platform;

static int fail(int result)
{
    platform.last_error = errno;
    return result;
}

int platform_last_error()
{
    return platform.last_error;
}

int platform_stat(const char *path, FileStatus *status)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return fail(-1);
    status->size = static_cast<int64_t>(st.st_size);
    status->is_directory = S_ISDIR(st.st_mode);
    status->is_executable = (st.st_mode & S_IXUSR) != 0;
    status->modification_time = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int platform_open_read(const char *path)
{
    // O_NONBLOCK: a named pipe given as the archive opens at once instead of
    // waiting for a writer (and then reads as empty); regular files ignore
    // the flag.
    return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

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
    // write() may take part of a block (a pipe, a signal); the rest follows
    // until the system refuses it.
    const char *p = static_cast<const char *>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            platform.last_error = errno;
            return done > 0 ? static_cast<int>(done) : static_cast<int>(n);
        }
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

int platform_close(int fd)
{
    return close(fd);
}

static void close_directory(int dir);

static void forget_output()
{
    close_directory(platform.output_directory);
    platform.output_directory = -1;
    platform.output_path.clear();
    platform.output_leaf.clear();
}

void platform_set_output_root(const char *root)
{
    forget_output();
    if (platform.root_directory >= 0)
        close(platform.root_directory);
    platform.root_directory = -1;
    platform.output_root = root != nullptr ? root : "";
    platform.umask_read = false;
}

// Closes a directory descriptor of a walk unless it is the root's, which
// stays open for the run.
static void close_directory(int dir)
{
    if (dir >= 0 && dir != platform.root_directory)
        close(dir);
}

// True when name in the directory dir is a symbolic link.
static bool is_link_at(int dir, const char *name)
{
    struct stat st;
    return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the directory that holds the last component of path and sets *leaf
// to that component.  Below the root every directory is opened relative to
// the one before with O_NOFOLLOW; a path that is not below the root (none
// of the mapping's) is opened as it is.  A descriptor, -1, or
// PLATFORM_LINK_REFUSED.
static int open_parent(const char *path, const char **leaf)
{
    const std::string &root = platform.output_root;
    const char *rest;
    int dir;
    if ((!root.empty() && std::strncmp(path, root.c_str(), root.size()) == 0) ||
        (root.empty() && path[0] != '/')) {
        // The root (which may be a link) stays open for the run; the walk
        // starts from a descriptor of its own.
        if (platform.root_directory < 0)
            platform.root_directory =
                open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir = platform.root_directory;
        rest = path + root.size();
    } else {
        const char *slash = std::strrchr(path, '/');
        const std::string parent = slash == nullptr ? "." : std::string(path, slash + 1);
        dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        rest = slash == nullptr ? path : slash + 1;
    }
    if (dir < 0)
        return fail(-1);
    for (const char *slash; (slash = std::strchr(rest, '/')) != nullptr; rest = slash + 1) {
        const std::string component(rest, slash);
        if (component.empty())
            continue;
        const int next =
            openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            const bool link = is_link_at(dir, component.c_str());
            close_directory(dir);
            errno = error;
            return link ? PLATFORM_LINK_REFUSED : fail(-1);
        }
        close_directory(dir);
        dir = next;
    }
    *leaf = rest;
    return dir;
}

void platform_set_utf8_names(int)
{
    // The bytes of a UTF-8 name are its name on a POSIX system.
}

// Creates the output file path with the open flags given besides
// O_WRONLY | O_CREAT, relative to its directory as platform_create_output
// says.
static int create_output(const char *path, int flags)
{
    forget_output();
    const char *leaf = nullptr;
    const int dir = open_parent(path, &leaf);
    if (dir < 0)
        return dir;
    const int fd = openat(dir, leaf, O_WRONLY | O_CREAT | flags | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int result = errno == ELOOP && is_link_at(dir, leaf) ? PLATFORM_LINK_REFUSED : -1;
        platform.last_error = errno;
        close_directory(dir);
        return result;
    }
    platform.output_path = path;
    platform.output_directory = dir;
    platform.output_leaf = leaf;
    return fd;
}

int platform_create_output(const char *path)
{
    return create_output(path, O_TRUNC);
}

int platform_create_new_output(const char *path)
{
    const int fd = create_output(path, O_EXCL);
    return fd < 0 ? -1 : fd;
}

int platform_mkdir(const char *path)
{
    const char *leaf = nullptr;
    const int dir = open_parent(path, &leaf);
    if (dir < 0)
        return dir;
    const int result = mkdirat(dir, leaf, 0777) != 0 ? fail(-1) : 0;
    close_directory(dir);
    return result;
}

// The directory and name through which the last output file is finished:
// its own directory when path is that file, else the path as it is.
static int finishing_directory(const char *path, const char **name)
{
    if (platform.output_directory >= 0 && platform.output_path == path) {
        *name = platform.output_leaf.c_str();
        return platform.output_directory;
    }
    *name = path;
    return AT_FDCWD;
}

// Sets the permission bits of the file name in dir, which must not be a
// link; a file that has them already is left alone.
static int change_mode(int dir, const char *name, mode_t mode)
{
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(-1);
    if (S_ISLNK(st.st_mode)) {
        platform.last_error = ELOOP;
        return -1;
    }
    if ((st.st_mode & 07777) == mode)
        return 0;
    return fchmodat(dir, name, mode, 0) != 0 ? fail(-1) : 0;
}

void platform_set_binary_mode(int) {}

int platform_has_drive_letters()
{
    return 0;
}

std::size_t platform_full_path(const char *path, char *out, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return fail(0);
        full = cwd;
        if (std::strcmp(path, ".") != 0 && path[0] != '\0') {
            if (full.back() != '/')
                full += '/';
            full += path;
        }
    }
    if (full.size() >= size)
        return 0;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return full.size();
}

// statfs of the volume that holds path: that of its nearest existing parent
// (the current directory for a bare name).  False when none answers.
static bool volume_of(const char *path, struct statfs *fs)
{
    std::string probe = path[0] != '\0' ? path : ".";
    for (;;) {
        if (statfs(probe.c_str(), fs) == 0)
            return true;
        std::size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos) {
            if (probe == ".")
                return false;
            probe = ".";
        } else if (slash == 0) {
            if (probe == "/")
                return false;
            probe = "/";
        } else {
            probe.resize(slash);
        }
    }
}

int platform_is_fat_volume(const char *path)
{
    constexpr long FAT_MAGIC = 0x4d44; // the msdos and vfat file systems
    struct statfs fs;
    return volume_of(path, &fs) && static_cast<long>(fs.f_type) == FAT_MAGIC;
}

int platform_short_names_only(const char *path)
{
    // The msdos file system (FAT without long names) allows components of
    // 12 characters, 8, the dot and 3.
    struct statfs fs;
    return volume_of(path, &fs) && fs.f_namelen <= 12;
}

int platform_has_windows_names()
{
    return 0;
}

int platform_is_removable_drive(int)
{
    return 0;
}

static void identity_of(const struct stat &st, FileIdentity *identity)
{
    identity->volume = static_cast<uint64_t>(st.st_dev);
    identity->file = static_cast<uint64_t>(st.st_ino);
}

int platform_descriptor_identity(int fd, FileIdentity *identity)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(-1);
    identity_of(st, identity);
    return 0;
}

int platform_path_identity(const char *path, FileIdentity *identity)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return fail(-1);
    identity_of(st, identity);
    return 0;
}

int platform_set_volume_label(const char *, const char *)
{
    platform.last_error = ENOSYS;
    return -1;
}

// Seconds from 1601-01-01 to 1970-01-01, and file-time ticks per second.
constexpr int64_t EPOCH_1601_TO_1970 = 11644473600LL;
constexpr int64_t TICKS_PER_SECOND = 10000000LL;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
static int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int platform_dos_to_local_time(unsigned date, unsigned time, PlatformFileTime *local)
{
    const unsigned year = 1980 + ((date >> 9) & 0x7F);
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    const unsigned hour = (time >> 11) & 0x1F;
    const unsigned minute = (time >> 5) & 0x3F;
    const unsigned second = 2 * (time & 0x1F);
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        platform.last_error = EINVAL;
        return 0;
    }
    const int64_t seconds = days_from_civil(year, month, day) * 86400 + int64_t{hour} * 3600 +
                            int64_t{minute} * 60 + second;
    local->ticks = static_cast<uint64_t>((seconds + EPOCH_1601_TO_1970) * TICKS_PER_SECOND);
    return 1;
}

// The UTC seconds of a local wall-clock time, by the C library's zone rules
// for that moment; false when the library cannot tell.
static bool local_to_utc_seconds(int64_t local_seconds, int64_t *utc_seconds, struct tm *zone_tm)
{
    time_t as_utc = static_cast<time_t>(local_seconds);
    struct tm fields;
    if (gmtime_r(&as_utc, &fields) == nullptr)
        return false;
    fields.tm_isdst = -1;
    errno = 0;
    time_t t = mktime(&fields);
    if (t == static_cast<time_t>(-1) && errno != 0)
        return false;
    *utc_seconds = static_cast<int64_t>(t);
    if (zone_tm != nullptr && localtime_r(&t, zone_tm) == nullptr)
        return false;
    return true;
}

int platform_local_to_utc_time(const PlatformFileTime *local, PlatformFileTime *utc)
{
    const int64_t local_seconds =
        static_cast<int64_t>(local->ticks / TICKS_PER_SECOND) - EPOCH_1601_TO_1970;
    const int64_t fraction = static_cast<int64_t>(local->ticks % TICKS_PER_SECOND);
    int64_t utc_seconds;
    if (!local_to_utc_seconds(local_seconds, &utc_seconds, nullptr)) {
        platform.last_error = errno != 0 ? errno : EOVERFLOW;
        return 0;
    }
    utc->ticks =
        static_cast<uint64_t>((utc_seconds + EPOCH_1601_TO_1970) * TICKS_PER_SECOND + fraction);
    return 1;
}

int platform_set_file_time(const char *path, const PlatformFileTime *time)
{
    if (time == nullptr) {
        const char *name;
        const int dir = finishing_directory(path, &name);
        return faccessat(dir, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0 ? SET_TIME_OK
                                                                    : fail(SET_TIME_OPEN_FAILED);
    }
    const int64_t since_1970 =
        static_cast<int64_t>(time->ticks / TICKS_PER_SECOND) - EPOCH_1601_TO_1970;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays as it is
    times[1].tv_sec = static_cast<time_t>(since_1970);
    times[1].tv_nsec = static_cast<long>((time->ticks % TICKS_PER_SECOND) * 100);
    const char *name;
    const int dir = finishing_directory(path, &name);
    if (utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW) == 0)
        return SET_TIME_OK;
    return fail(errno == ENOENT || errno == ENOTDIR ? SET_TIME_OPEN_FAILED : SET_TIME_FAILED);
}

int platform_set_attributes(const char *path, uint32_t attributes)
{
    // Only the read-only bit has a POSIX meaning: no write permission.
    constexpr uint32_t READ_ONLY = 0x01;
    if ((attributes & READ_ONLY) == 0)
        return 0;
    const char *name;
    const int dir = finishing_directory(path, &name);
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(-1);
    const mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    return change_mode(dir, name, mode);
}

int platform_set_unix_mode(int fd, unsigned mode)
{
    if (!platform.umask_read) {
        // The umask can only be read by setting it; it is put back at once.
        platform.umask_bits = umask(022);
        umask(platform.umask_bits);
        platform.umask_read = true;
    }
    const mode_t bits = static_cast<mode_t>(mode & 0777) & ~platform.umask_bits;
    return fchmod(fd, bits) != 0 ? fail(-1) : 0;
}

int platform_time_zone(int64_t local_seconds, ZoneInfo *zone)
{
    int64_t utc_seconds;
    struct tm zone_tm;
    zone->bias = zone->standard_bias = zone->daylight_bias = 0;
    if (!local_to_utc_seconds(local_seconds, &utc_seconds, &zone_tm)) {
        zone->kind = ZONE_INVALID;
        return zone->kind;
    }
    zone->bias = static_cast<int32_t>(-zone_tm.tm_gmtoff / 60);
    zone->kind = zone_tm.tm_isdst > 0 ? ZONE_DAYLIGHT : ZONE_STANDARD;
    return zone->kind;
}
