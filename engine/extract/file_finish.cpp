// Output file finishing and time stamps.  member_file_attributes() derives a
// member's DOS attribute bits when the driver accepts it; close_output_file()
// closes a written member and stamps it with the member's time and
// attributes; existing_file_newer() tells the driver whether a file on disk
// is older than the member.  Failures here are reported and passed over:
// none changes a status.  Owns no state beyond the month table.
#include "file_finish.h"

#include "../archive.h"
#include "../headers.h"
#include "output.h"

constexpr int16_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
static_assert(sizeof days_before_month / sizeof days_before_month[0] == 12, "twelve months");
static_assert(days_before_month[11] + 31 == 365, "a common year has 365 days");

// The read-only, hidden, system, directory and archive bits travel from the
// archive; bit 7 never reaches the file.
constexpr uint32_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t ATTRIBUTES_SETTABLE = 0x7F;

// Unix hosts keep the mode in the high 16 bits of the external attributes.
// Only the permission bits of a regular file (or of an entry without a file
// type) are taken: never setuid, setgid or sticky.
constexpr unsigned HOST_UNIX = 3;
constexpr uint32_t UNIX_TYPE_BITS = 0170000;
constexpr uint32_t UNIX_REGULAR_FILE = 0100000;
constexpr uint32_t UNIX_PERMISSION_BITS = 0777;

void member_file_attributes()
{
    MemberInfo &m = *headers.current_member;
    const uint32_t external = archive.central.external_attributes;
    m.file_attributes = (external & 0xFF) | ATTRIBUTE_ARCHIVE;
    const uint32_t unix_mode = external >> 16;
    const uint32_t type = unix_mode & UNIX_TYPE_BITS;
    m.unix_mode = 0;
    if (archive.central.host_made_by == HOST_UNIX && (type == 0 || type == UNIX_REGULAR_FILE))
        m.unix_mode = unix_mode & UNIX_PERMISSION_BITS;
}

int member_file_time(PlatformFileTime *out)
{
    PlatformFileTime local;
    if (!platform_dos_to_local_time(archive.local.mod_date, archive.local.mod_time, &local)) {
        out_printf("DosDateTime failed: %d\n", platform_last_error());
        return 0;
    }
    if (!platform_local_to_utc_time(&local, out)) {
        out_printf("LocalFileTime failed: %d\n", platform_last_error());
        *out = local;
    }
    return 1;
}

void close_output_file()
{
    PlatformFileTime time;
    const int have_time = member_file_time(&time);
    // The permission bits of a Unix member (less the umask) are set on the
    // open file, before the read-only attribute takes the write bits away.
    if (headers.current_member->unix_mode != 0 &&
        platform_set_unix_mode(output.output_file, headers.current_member->unix_mode) != 0)
        err_printf("\nwarning (%d): could not set file attributes\n", platform_last_error());
    platform_close(output.output_file);
    output.output_file = -1;

    const char *path = headers.member_name;
    switch (platform_set_file_time(path, have_time ? &time : nullptr)) {
    case SET_TIME_OPEN_FAILED:
        err_printf("\nCreateFile error %d when trying set file time\n", platform_last_error());
        break;
    case SET_TIME_FAILED:
        out_printf("\nSetFileTime failed: %d\n", platform_last_error());
        break;
    default:
        break;
    }
    if (platform_set_attributes(path,
                                headers.current_member->file_attributes & ATTRIBUTES_SETTABLE) != 0)
        err_printf("\nwarning (%d): could not set file attributes\n", platform_last_error());
}

int64_t dostime_to_seconds(unsigned date, unsigned time)
{
    const int64_t y = ((date >> 9) & 0x7F) + 10; // years since 1970
    unsigned m = (date >> 5) & 0x0F;
    const int64_t d = date & 0x1F;
    // A month field of 0 or 13 to 15 names no month: it counts as January
    // or December, so that the table is never read outside its bounds.
    if (m < 1)
        m = 1;
    if (m > 12)
        m = 12;

    // Every fourth year from 1972 up to the year before the member's adds
    // a leap day; the member's own year adds its leap day from March on.
    int64_t days = 365 * y + ((y + 1969) / 4 - 492) + days_before_month[m - 1] + (d - 1);
    const int64_t year = y + 1970;
    if (m >= 3 && year % 4 == 0 && year != 2100)
        days += 1;
    if (year > 2100)
        days -= 1; // 2100 is no leap year: its day is not counted

    const int64_t hour = (time >> 11) & 0x1F;
    const int64_t minute = (time >> 5) & 0x3F;
    int64_t seconds =
        ((days * 24 + hour) * 60 + minute) * 60 + 2 * static_cast<int64_t>(time & 0x1F);

    // Local time to UTC by the zone's rule.
    ZoneInfo zone;
    switch (platform_time_zone(seconds, &zone)) {
    case ZONE_STANDARD:
        seconds += static_cast<int64_t>(zone.bias + zone.standard_bias) * 60;
        break;
    case ZONE_DAYLIGHT:
        seconds += static_cast<int64_t>(zone.bias + zone.daylight_bias) * 60;
        break;
    case ZONE_UNKNOWN:
        seconds += static_cast<int64_t>(zone.bias) * 60;
        break;
    default:
        break;
    }
    return seconds;
}

int existing_file_newer(const char *path)
{
    FileStatus status;
    if (platform_stat(path, &status) != 0)
        return -1;
    int64_t f = status.modification_time;
    if (f % 2 != 0)
        f += 1; // DOS times count in steps of two seconds
    return f >= dostime_to_seconds(archive.local.mod_date, archive.local.mod_time) ? 1 : 0;
}
