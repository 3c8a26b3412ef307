// Win32 implementation of the engine's platform layer: the runtime's
// low-level file functions for archive and output data, and the Windows
// file, time, volume and name calls for finishing files and mapping paths.
// Each function makes the one call its name says.  Every descriptor is
// opened in binary mode: the runtime's text mode would translate line ends.
// Owns PlatformState (the error number of the last failed call).
#include "platform.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

struct PlatformState {
    int last_error;
    std::string output_root; // empty: the current directory
    bool utf8_names;         // see platform_set_utf8_names
};
static PlatformState platform;

static int fail(int result)
{
    platform.last_error = static_cast<int>(GetLastError());
    return result;
}

int platform_last_error()
{
    return platform.last_error;
}

void platform_set_utf8_names(int on)
{
    platform.utf8_names = on != 0;
}

// An output path in wide characters: at most this many, its zero included
// (output paths hold 260 characters; each becomes one or two).
constexpr std::size_t WIDE_PATH_SIZE = 1024;

struct WidePath {
    wchar_t text[WIDE_PATH_SIZE];
    std::size_t length;
    std::size_t root_end; // where the root ends in text
};

static bool append_wide(WidePath &out, const char *text, std::size_t count, UINT code_page)
{
    if (count == 0)
        return true;
    const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int room = static_cast<int>(WIDE_PATH_SIZE - 1 - out.length);
    const int n = MultiByteToWideChar(code_page, flags, text, static_cast<int>(count),
                                      out.text + out.length, room);
    if (n <= 0)
        return false;
    out.length += static_cast<std::size_t>(n);
    out.text[out.length] = L'\0';
    return true;
}

// The wide form of an output path while UTF-8 names are on: the root in the
// ANSI code page, the rest from UTF-8.  False when UTF-8 names are off (the
// ANSI functions take the path) or the path has no wide form.
static bool wide_output_path(const char *path, WidePath &out)
{
    if (!platform.utf8_names)
        return false;
    const std::string &root = platform.output_root;
    std::size_t start = 0;
    if (!root.empty() && std::strncmp(path, root.c_str(), root.size()) == 0)
        start = root.size();
    out.length = 0;
    out.text[0] = L'\0';
    if (!append_wide(out, path, start, CP_ACP))
        return false;
    out.root_end = out.length;
    return append_wide(out, path + start, std::strlen(path + start), CP_UTF8);
}

int platform_stat(const char *path, FileStatus *status)
{
    WidePath wide;
    if (wide_output_path(path, wide)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data))
            return fail(-1);
        status->size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                            data.nFileSizeLow);
        status->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status->is_executable = false;
        const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                               data.ftLastWriteTime.dwLowDateTime;
        constexpr uint64_t TICKS_1601_TO_1970 = 116444736000000000ull;
        status->modification_time =
            (static_cast<int64_t>(ticks) - static_cast<int64_t>(TICKS_1601_TO_1970)) / 10000000;
        return 0;
    }
    struct _stati64 st;
    if (_stati64(path, &st) != 0) {
        platform.last_error = errno;
        return -1;
    }
    status->size = static_cast<int64_t>(st.st_size);
    status->is_directory = (st.st_mode & _S_IFDIR) != 0;
    status->is_executable = (st.st_mode & _S_IEXEC) != 0;
    status->modification_time = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int platform_open_read(const char *path)
{
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int platform_read(int fd, void *buffer, unsigned count)
{
    return _read(fd, buffer, count);
}

int64_t platform_seek(int fd, int64_t offset)
{
    return static_cast<int64_t>(_lseeki64(fd, offset, SEEK_SET));
}

int platform_write(int fd, const void *buffer, unsigned count)
{
    const char *p = static_cast<const char *>(buffer);
    unsigned done = 0;
    while (done < count) {
        int n = _write(fd, p + done, count - done);
        if (n <= 0) {
            platform.last_error = errno;
            return done > 0 ? static_cast<int>(done) : n;
        }
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

int platform_close(int fd)
{
    return _close(fd);
}

void platform_set_output_root(const char *root)
{
    platform.output_root = root != nullptr ? root : "";
}

// True when a component of path below the extraction root (the last one
// included) is a junction, a symbolic link or another reparse point.
// Windows has no walk relative to an open directory, so each existing
// prefix is asked in turn.
static bool passes_reparse_point(const char *path)
{
    WidePath wide;
    if (wide_output_path(path, wide)) {
        for (std::size_t i = wide.root_end; i <= wide.length; ++i) {
            const wchar_t c = wide.text[i];
            if ((i < wide.length && c != L'/' && c != L'\\') || i == wide.root_end)
                continue;
            wide.text[i] = L'\0';
            const DWORD attributes = GetFileAttributesW(wide.text);
            wide.text[i] = c;
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                return true;
        }
        return false;
    }
    const std::string &root = platform.output_root;
    std::size_t start = 0;
    if (!root.empty()) {
        if (std::strncmp(path, root.c_str(), root.size()) != 0)
            return false;
        start = root.size();
    }
    std::string prefix(path);
    for (std::size_t i = start; i <= prefix.size(); ++i) {
        if (i < prefix.size() && prefix[i] != '/' && prefix[i] != '\\')
            continue;
        if (i == start)
            continue;
        const DWORD attributes = GetFileAttributesA(prefix.substr(0, i).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
    }
    return false;
}

int platform_create_output(const char *path)
{
    if (passes_reparse_point(path))
        return PLATFORM_LINK_REFUSED;
    WidePath wide;
    if (wide_output_path(path, wide)) {
        // The handle is not inherited, like the runtime's _O_NOINHERIT.
        HANDLE file = CreateFileW(wide.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return fail(-1);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            platform.last_error = errno;
            CloseHandle(file);
        }
        return fd;
    }
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0)
        platform.last_error = errno;
    return fd;
}

int platform_create_new_output(const char *path)
{
    // As the runtime creates a file for platform_create_output, but only
    // where none exists (CREATE_NEW).
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0)
        platform.last_error = errno;
    return fd;
}

int platform_mkdir(const char *path)
{
    if (passes_reparse_point(path))
        return PLATFORM_LINK_REFUSED;
    WidePath wide;
    if (wide_output_path(path, wide))
        return CreateDirectoryW(wide.text, nullptr) ? 0 : fail(-1);
    if (_mkdir(path) == 0)
        return 0;
    platform.last_error = errno;
    return -1;
}

void platform_set_binary_mode(int fd)
{
    _setmode(fd, _O_BINARY);
}

int platform_has_drive_letters()
{
    return 1;
}

std::size_t platform_full_path(const char *path, char *out, std::size_t size)
{
    char *file_part = nullptr;
    DWORD n = GetFullPathNameA(path, static_cast<DWORD>(size), out, &file_part);
    if (n == 0)
        return fail(0);
    if (n >= size)
        return 0;
    return n;
}

// The root of the volume that holds path, as GetVolumeInformationA takes
// it: the first three characters of the path when it begins with a drive
// letter, else those of its full path.  False when no full path is formed.
static bool volume_root(const char *path, char (&root)[4])
{
    char full[MAX_PATH];
    const char *source = path;
    if (!(std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')) {
        if (platform_full_path(path, full, sizeof full) == 0)
            return false;
        source = full;
    }
    std::memset(root, 0, sizeof root);
    for (int i = 0; i < 3 && source[i] != '\0'; ++i)
        root[i] = source[i] == '/' ? '\\' : source[i];
    return true;
}

int platform_is_fat_volume(const char *path)
{
    char root[4];
    if (!volume_root(path, root))
        return 0;
    char file_system[MAX_PATH];
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, file_system,
                               sizeof file_system))
        return fail(0);
    return std::toupper(static_cast<unsigned char>(file_system[0])) == 'F' &&
           std::toupper(static_cast<unsigned char>(file_system[1])) == 'A' &&
           std::toupper(static_cast<unsigned char>(file_system[2])) == 'T';
}

int platform_short_names_only(const char *path)
{
    // A volume without long names allows components of 12 characters
    // (8, the dot and 3); every other one allows 255 or more.  The volume
    // is asked through a handle of its root directory for that length
    // alone: GetVolumeInformationA also reads the label and serial number,
    // for which Wine reads the device (and says so on standard error when
    // it may not).
    constexpr DWORD SHORT_NAME_LENGTH = 12;
    char root[4];
    if (!volume_root(path, root))
        return 0;
    HANDLE directory = CreateFileA(root, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE)
        return fail(0);
    DWORD longest = 0;
    const BOOL known = GetVolumeInformationByHandleW(directory, nullptr, 0, nullptr, &longest,
                                                     nullptr, nullptr, 0);
    if (!known)
        fail(0);
    CloseHandle(directory);
    return known && longest <= SHORT_NAME_LENGTH;
}

int platform_has_windows_names()
{
    return 1;
}

int platform_is_removable_drive(int drive)
{
    char root[4] = {static_cast<char>('A' + drive - 1), ':', '/', '\0'};
    return GetDriveTypeA(root) == DRIVE_REMOVABLE;
}

int platform_set_volume_label(const char *root_name, const char *label)
{
    return SetVolumeLabelA(root_name, label) ? 0 : fail(-1);
}

static void identity_of(const BY_HANDLE_FILE_INFORMATION &info, FileIdentity *identity)
{
    identity->volume = info.dwVolumeSerialNumber;
    identity->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

int platform_descriptor_identity(int fd, FileIdentity *identity)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info;
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info))
        return fail(-1);
    identity_of(info, identity);
    return 0;
}

int platform_path_identity(const char *path, FileIdentity *identity)
{
    // No access asked for: the handle only reads the file's information,
    // and shares everything, so no other open of the file is disturbed.
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    WidePath wide;
    HANDLE file = wide_output_path(path, wide)
                      ? CreateFileW(wide.text, 0, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                      : CreateFileA(path, 0, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(-1);
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL known = GetFileInformationByHandle(file, &info);
    if (!known)
        fail(0);
    CloseHandle(file);
    if (!known)
        return -1;
    identity_of(info, identity);
    return 0;
}

static FILETIME to_filetime(const PlatformFileTime *t)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t->ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(t->ticks >> 32);
    return ft;
}

static PlatformFileTime from_filetime(const FILETIME &ft)
{
    PlatformFileTime t;
    t.ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return t;
}

int platform_dos_to_local_time(unsigned date, unsigned time, PlatformFileTime *local)
{
    FILETIME ft;
    if (!DosDateTimeToFileTime(static_cast<WORD>(date), static_cast<WORD>(time), &ft))
        return fail(0);
    *local = from_filetime(ft);
    return 1;
}

int platform_local_to_utc_time(const PlatformFileTime *local, PlatformFileTime *utc)
{
    FILETIME in = to_filetime(local);
    FILETIME out;
    if (!LocalFileTimeToFileTime(&in, &out))
        return fail(0);
    *utc = from_filetime(out);
    return 1;
}

int platform_set_file_time(const char *path, const PlatformFileTime *time)
{
    WidePath wide;
    HANDLE file = wide_output_path(path, wide)
                      ? CreateFileW(wide.text, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)
                      : CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(SET_TIME_OPEN_FAILED);
    int result = SET_TIME_OK;
    if (time != nullptr) {
        FILETIME write_time = to_filetime(time);
        if (!SetFileTime(file, nullptr, nullptr, &write_time))
            result = fail(SET_TIME_FAILED);
    }
    CloseHandle(file);
    return result;
}

int platform_set_unix_mode(int, unsigned)
{
    return 0;
}

int platform_set_attributes(const char *path, uint32_t attributes)
{
    WidePath wide;
    const BOOL done = wide_output_path(path, wide) ? SetFileAttributesW(wide.text, attributes)
                                                   : SetFileAttributesA(path, attributes);
    return done ? 0 : fail(-1);
}

int platform_time_zone(int64_t, ZoneInfo *zone)
{
    TIME_ZONE_INFORMATION info;
    DWORD kind = GetTimeZoneInformation(&info);
    zone->bias = info.Bias;
    zone->standard_bias = info.StandardBias;
    zone->daylight_bias = info.DaylightBias;
    switch (kind) {
    case TIME_ZONE_ID_STANDARD:
        zone->kind = ZONE_STANDARD;
        break;
    case TIME_ZONE_ID_DAYLIGHT:
        zone->kind = ZONE_DAYLIGHT;
        break;
    case TIME_ZONE_ID_UNKNOWN:
        zone->kind = ZONE_UNKNOWN;
        break;
    default:
        zone->kind = ZONE_INVALID;
        zone->bias = zone->standard_bias = zone->daylight_bias = 0;
        break;
    }
    return zone->kind;
}
