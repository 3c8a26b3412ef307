// Report entry formats: what the report mode prints about one central
// directory entry.  report_entry_line prints the one-line description of the
// short, medium and long formats; report_entry_verbose prints the labelled
// block of the verbose format.  Both work on archive.central and
// headers.member_name as report_entries left them, and read or skip the
// entry's extra field and comment themselves.
//
// Owns EntryTexts, the two text buffers that format_entry_time and the
// method names hand out; each call overwrites the previous text.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "../archive.h"
#include "../crypto/winzip_aes.h"
#include "../headers.h"
#include "../input.h"
#include "../listing.h"
#include "report.h"

namespace
{

// The two buffers are separate so that one printf call can take a method name and a time together,
// as report_entry_line does. Two method names in one call would both show the later text.
struct EntryTexts {
    char time_text[40];
    char method_text[24];
};
EntryTexts entry_texts;

struct HostName {
    const char *long_name;
    const char *short_name;
};

// Indexed by the host system byte, capped at HOST_UNKNOWN.
constexpr HostName host_names[] = {
    {"MS-DOS, OS/2 or NT FAT", "fat"},
    {"Amiga", "ami"},
    {"VAX VMS", "vms"},
    {"Unix", "unx"},
    {"VM/CMS", "cms"},
    {"Atari ST", "atr"},
    {"OS/2 or NT HPFS", "hpf"},
    {"Macintosh", "mac"},
    {"Z-System", "zzz"},
    {"CP/M", "cpm"},
    {"TOPS-20", "t20"},
    {"NT NTFS", "ntf"},
    {"unknown", "???"},
};
// The lookups clamp the host number to HOST_UNKNOWN and then index without another check, so the
// table has to reach exactly that far. A new host needs its pair before the last one and
// HOST_UNKNOWN raised by one.
static_assert(sizeof host_names / sizeof host_names[0] == HOST_UNKNOWN + 1,
              "one name pair per host number up to the unknown one");

struct MethodName {
    const char *long_name;
    const char *short_name; // null: built from the flags or the number
};

// Indexed by the compression method, capped at 9.
constexpr unsigned METHOD_IMPLODED = 6;
constexpr unsigned METHOD_DEFLATED = 8;
// Serves both as the cap and as the index of the last table row. That row's null names are never
// returned, since both name functions build a text for it; method 9 itself shows as "unknown (9)".
constexpr unsigned METHOD_UNKNOWN = 9;
constexpr MethodName method_names[] = {
    {"none (stored)", "stor"},      {"shrunk", "shrk"},
    {"reduced (factor 1)", "re:1"}, {"reduced (factor 2)", "re:2"},
    {"reduced (factor 3)", "re:3"}, {"reduced (factor 4)", "re:4"},
    {"imploded", nullptr},          {"tokenized", "tokn"},
    {"deflated", nullptr},          {nullptr, nullptr},
};
static_assert(sizeof method_names / sizeof method_names[0] == METHOD_UNKNOWN + 1,
              "one entry per known method and one for the rest");

// Deflate sub-type, (flags >> 1) & 3.
constexpr const char *deflate_subtypes[] = {"normal", "maximum", "fast", "superfast"};
constexpr char deflate_letters[] = "NXFS";
static_assert(sizeof deflate_subtypes / sizeof deflate_subtypes[0] == 4, "two flag bits");
static_assert(sizeof deflate_letters == 4 + 1, "two flag bits");

constexpr const char *month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static_assert(sizeof month_names / sizeof month_names[0] == 12, "twelve months");
// Shown for a month field of 0 or 13 to 15, as wide as a month name.
constexpr const char *unknown_month = "???";

constexpr uint32_t FLAG_ENCRYPTED = 0x0001;
// Flag bits 1 and 2 depend on the method. For imploded entries they are two separate switches,
// this one and the next; for deflated entries they form one number. Flags of 0x0004 thus mean 4K
// with 3 trees in one case and sub-type 2, "fast", in the other.
constexpr uint32_t FLAG_IMPLODE_8K = 0x0002;
constexpr uint32_t FLAG_IMPLODE_3_TREES = 0x0004;
constexpr uint32_t FLAG_DATA_DESCRIPTOR = 0x0008;

// MS-DOS attribute bits, the low byte of the external attributes.
constexpr uint32_t DOS_READ_ONLY = 0x01;
constexpr uint32_t DOS_HIDDEN = 0x02;
constexpr uint32_t DOS_SYSTEM = 0x04;
constexpr uint32_t DOS_VOLUME_LABEL = 0x08;
constexpr uint32_t DOS_DIRECTORY = 0x10;
constexpr uint32_t DOS_ARCHIVE = 0x20;

// Extra-field block tag of OS/2 extended attributes.
constexpr unsigned EA_BLOCK_TAG = 9;

// Line formats: the attribute text is padded to this width before the
// version; a long VMS text takes the version's place too.
constexpr int ATTRIBUTE_WIDTH = 12;
constexpr std::size_t VMS_JOINED_LIMIT = 12;

inline unsigned capped_method(unsigned method)
{
    return method < METHOD_UNKNOWN ? method : METHOD_UNKNOWN;
}

inline uint64_t shown_compressed_size(const CentralEntry &entry)
{
    // Passes the encryption bit along as report_entries does for its totals, so the ratio of a
    // line and the ratio of the totals rest on the same kind of compressed size.
    return shown_compressed(entry.compressed_size, (entry.flags & FLAG_ENCRYPTED) != 0);
}

// The owner, group or other execute position of a Unix mode.
inline char execute_letter(bool execute, bool special, char both, char special_alone)
{
    // One letter shows two bits. For the owner position, execute alone gives x, both bits give s,
    // the special bit alone gives S and neither gives a dash.
    if (execute)
        return special ? both : 'x';
    return special ? special_alone : '-';
}

bool has_executable_suffix(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    static constexpr const char *suffixes[] = {"com", "exe", "btm", "cmd", "bat"};
    for (const char *suffix : suffixes) {
        int i = 0;
        // The test for the terminating null keeps a short suffix such as .c from being read past
        // its end. The cast is needed because tolower is undefined for negative values, which a
        // plain char can hold for bytes above 127.
        while (i < 3 && dot[1 + i] != '\0' &&
               std::tolower(static_cast<unsigned char>(dot[1 + i])) == suffix[i])
            ++i;
        if (i == 3)
            return true;
    }
    return false;
}

} // namespace

// FAT, HPFS and NTFS hosts share the MS-DOS style, Amiga and VMS have their own, and the remaining
// numbers, unknown ones included, are read as Unix modes. attribute_column and
// report_entry_verbose both choose their format by this result, so a change here affects both.
int host_style(unsigned host)
{
    switch (host < HOST_UNKNOWN ? host : HOST_UNKNOWN) {
    case 0:
    case 6:
    case 11:
        return STYLE_MSDOS;
    case 1:
        return STYLE_AMIGA;
    case 2:
        return STYLE_VMS;
    default:
        return STYLE_UNIX;
    }
}

const char *host_long_name(unsigned host)
{
    return host_names[host < HOST_UNKNOWN ? host : HOST_UNKNOWN].long_name;
}

const char *host_short_name(unsigned host)
{
    return host_names[host < HOST_UNKNOWN ? host : HOST_UNKNOWN].short_name;
}

// Methods 0 to 8 return a constant that stays valid. Others return the shared method buffer, where
// method 99 becomes "unknown (99)" until the next method name is built there.
const char *method_long_name(unsigned method)
{
    unsigned index = capped_method(method);
    if (index == METHOD_UNKNOWN) {
        std::snprintf(entry_texts.method_text, sizeof entry_texts.method_text, "unknown (%d)",
                      static_cast<int>(method));
        return entry_texts.method_text;
    }
    return method_names[index].long_name;
}

// Imploded and deflated have no fixed short name because the flags complete it. Imploded with
// flags 0x0006 gives "i8:3", deflated with flags 0x0002 gives "defX", and method 12, past the
// table, gives "u012".
const char *method_short_name(unsigned method, unsigned flags)
{
    unsigned index = capped_method(method);
    char *text = entry_texts.method_text;
    if (index == METHOD_IMPLODED) {
        text[0] = 'i';
        text[1] = (flags & FLAG_IMPLODE_8K) ? '8' : '4';
        text[2] = ':';
        text[3] = (flags & FLAG_IMPLODE_3_TREES) ? '3' : '2';
        text[4] = '\0';
        return text;
    }
    if (index == METHOD_DEFLATED) {
        std::snprintf(text, sizeof entry_texts.method_text, "def%c",
                      deflate_letters[(flags >> 1) & 3]);
        return text;
    }
    if (index == METHOD_UNKNOWN) {
        std::snprintf(text, sizeof entry_texts.method_text, "u%03d", static_cast<int>(method));
        return text;
    }
    return method_names[index].short_name;
}

// Unpacks the MS-DOS date and time fields. Date 0x279F holds day 31, month 12 and year 19 counted
// from 1980; time 0x68AF holds hour 13, minute 5 and 15 two-second steps. The verbose format shows
// "1999 Dec 31 13:05:30", the others "31-Dec-99 13:05".
const char *format_entry_time(unsigned date, unsigned time)
{
    unsigned day = date & 0x1f;
    unsigned month = (date >> 5) & 0x0f;
    unsigned year = (date >> 9) & 0x7f;
    unsigned hour = (time >> 11) & 0x1f;
    unsigned minute = (time >> 5) & 0x3f;
    unsigned second = (time & 0x1f) * 2;
    // The month is the only field used as an index, so it alone is checked. The others are printed
    // as they come: a damaged field can show hour 31 or second 62.
    const char *month_name = (month >= 1 && month <= 12) ? month_names[month - 1] : unknown_month;
    if (report.report_format == REPORT_VERBOSE)
        std::snprintf(entry_texts.time_text, sizeof entry_texts.time_text,
                      "%u %s %u %02u:%02u:%02u", 1980 + year, month_name, day, hour, minute,
                      second);
    else
        std::snprintf(entry_texts.time_text, sizeof entry_texts.time_text, "%2u-%s-%u %02u:%02u",
                      day, month_name, 80 + year, hour, minute);
    return entry_texts.time_text;
}

// Builds one group's rights from three mode bits; shift is 6, 3 or 0. The write bit gives both W
// and D, and the order stays RWED: bits 7 give RWED, 6 give RWD, 5 give RE and 0 an empty text.
// Four letters and the null fill the five characters.
void vms_protection_group(uint32_t attributes, int shift, char group[5])
{
    unsigned bits = (attributes >> shift) & 7;
    int n = 0;
    if (bits & 4)
        group[n++] = 'R';
    if (bits & 2)
        group[n++] = 'W';
    if (bits & 1)
        group[n++] = 'E';
    if (bits & 2)
        group[n++] = 'D';
    group[n] = '\0';
}

// The two bits under 0x0c00 pick the first character; both or neither give a question mark. The
// loop then goes from bit 7 down to bit 0, so letters has to keep that order. 0x080f gives
// "d----rwed".
void amiga_attribute_text(uint32_t attributes, char text[10])
{
    switch (attributes & 0x0c00) {
    case 0x0400:
        text[0] = '-';
        break;
    case 0x0800:
        text[0] = 'd';
        break;
    default:
        text[0] = '?';
        break;
    }
    static constexpr char letters[] = "hsparwed";
    for (int i = 0; i < 8; ++i)
        text[1 + i] = (attributes & (0x80u >> i)) ? letters[i] : '-';
    text[9] = '\0';
}

// Turns a Unix mode into the ten characters known from ls. Mode 0100755 gives "-rwxr-xr-x" and
// 0104755 gives "-rwsr-xr-x". A type that is not listed, such as 0, puts a question mark in front.
void unix_attribute_text(uint32_t attributes, int verbose, char text[11])
{
    switch (attributes & 0xf000) {
    case 0x1000:
        text[0] = 'p';
        break;
    case 0x2000:
        text[0] = 'c';
        break;
    case 0x4000:
        text[0] = 'd';
        break;
    case 0x6000:
        text[0] = 'b';
        break;
    case 0x8000:
        text[0] = '-';
        break;
    case 0xa000:
        text[0] = 'l';
        break;
    case 0xc000:
        text[0] = 's';
        break;
    default:
        text[0] = '?';
        break;
    }
    text[1] = (attributes & 0400) ? 'r' : '-';
    text[2] = (attributes & 0200) ? 'w' : '-';
    text[3] = execute_letter(attributes & 0100, attributes & 04000, 's', 'S');
    text[4] = (attributes & 040) ? 'r' : '-';
    text[5] = (attributes & 020) ? 'w' : '-';
    // This is the one position that verbose changes: a set-group-ID bit without group execute
    // shows as l in the verbose block and as S in the line formats.
    text[6] = execute_letter(attributes & 010, attributes & 02000, 's', verbose ? 'l' : 'S');
    text[7] = (attributes & 04) ? 'r' : '-';
    text[8] = (attributes & 02) ? 'w' : '-';
    text[9] = execute_letter(attributes & 01, attributes & 01000, 't', 'T');
    text[10] = '\0';
}

// Writes seven characters and no terminating null, because attribute_column lays them over text
// that is already formatted. External attributes 0x21 on RUN.EXE give "-r-xa--".
void msdos_attribute_letters(uint32_t external_attributes, const char *name, char text[7])
{
    uint32_t d = external_attributes & 0xff;
    text[0] = (d & DOS_DIRECTORY) ? 'd' : '-';
    text[1] = 'r';
    text[2] = (d & DOS_READ_ONLY) ? '-' : 'w';
    text[3] = '-';
    text[4] = (d & DOS_ARCHIVE) ? 'a' : '-';
    text[5] = (d & DOS_HIDDEN) ? 'h' : '-';
    text[6] = (d & DOS_SYSTEM) ? 's' : '-';
    // A volume label replaces the type letter, even the d of a directory, and its name is not
    // searched for an executable suffix.
    if (d & DOS_VOLUME_LABEL)
        text[0] = 'V';
    else if (has_executable_suffix(name))
        text[3] = 'x';
}

// Builds the column in one of three ways: a text padded to 12 with the version after it, a long
// VMS text alone, or an MS-DOS pattern with letters laid over it. The version is stored as ten
// times the major number plus the minor, so 23 shows as 2.3.
void attribute_column(const CentralEntry &entry, const char *name,
                      char column[ATTRIBUTE_COLUMN_SIZE])
{
    uint32_t a = entry.external_attributes >> 16;
    int major = static_cast<int>(entry.version_made_by / 10);
    int minor = static_cast<int>(entry.version_made_by % 10);
    char text[20];
    switch (host_style(entry.host_made_by)) {
    case STYLE_VMS: {
        char groups[3][5];
        vms_protection_group(a, 6, groups[0]);
        vms_protection_group(a, 3, groups[1]);
        vms_protection_group(a, 0, groups[2]);
        std::snprintf(text, sizeof text, "%s,%s,%s", groups[0], groups[1], groups[2]);
        // Up to 11 characters leave a blank before the version: "RWED,RE,RE" has 10.
        // "RWED,RWED,RWED" has 14 and would run into it, so it stands alone, padded to 15, the
        // width of the usual text with a version such as 2.0.
        if (std::strlen(text) >= VMS_JOINED_LIMIT) {
            std::snprintf(column, ATTRIBUTE_COLUMN_SIZE, "%-15s", text);
            return;
        }
        std::strcat(text, " ");
        break;
    }
    case STYLE_AMIGA:
        amiga_attribute_text(a, text);
        break;
    case STYLE_UNIX:
        unix_attribute_text(a, 0, text);
        break;
    default:
        // The pattern has to be written first: it supplies the terminating null, the padding to 12
        // and the version. In the opposite order it would wipe out the letters.
        std::snprintf(column, ATTRIBUTE_COLUMN_SIZE, ".r.-...     %d.%d", major, minor);
        msdos_attribute_letters(entry.external_attributes, name, column);
        return;
    }
    std::snprintf(column, ATTRIBUTE_COLUMN_SIZE, "%-*s%d.%d", ATTRIBUTE_WIDTH, text, major, minor);
}

uint32_t ea_size_of_extra(const unsigned char *extra_copy, unsigned length)
{
    // The first block: tag (2), data size (2), then the attributes'
    // uncompressed size (4).  A field too short to hold it has none.
    if (extra_copy == nullptr || length < 8)
        return 0;
    if (read_u16_le(extra_copy) != EA_BLOCK_TAG)
        return 0;
    return read_u32_le(extra_copy + 4);
}

int report_entry_line()
{
    const CentralEntry &entry = archive.central;
    char column[ATTRIBUTE_COLUMN_SIZE];
    attribute_column(entry, headers.member_name, column);

    char type = (entry.internal_attributes & 1) ? 't' : 'b';
    if (entry.flags & FLAG_ENCRYPTED)
        type = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
    char header;
    // One letter answers two questions, whether the descriptor flag is set and whether there is an
    // extra field: X for both, l for the flag alone, x for the extra field alone and a dash for
    // neither.
    if (entry.flags & FLAG_DATA_DESCRIPTOR)
        header = entry.extra_length ? 'X' : 'l';
    else
        header = entry.extra_length ? 'x' : '-';
    out_printf("%s %s %7s %c%c", column, host_short_name(entry.host_made_by),
               size_text(entry.uncompressed_size), type, header);

    if (report.report_format == REPORT_MEDIUM) {
        int ratio = compression_ratio(entry.uncompressed_size, shown_compressed_size(entry));
        // The ratio is in tenths of a percent, and adding 5 before the division rounds it: 456
        // shows as 46%.
        out_printf("%3d%%", (ratio + 5) / 10);
    } else if (report.report_format == REPORT_LONG) {
        out_printf(" %7s", size_text(entry.compressed_size));
    }

    out_printf(" %s %s ", method_short_name(entry.method, entry.flags),
               format_entry_time(entry.mod_date, entry.mod_time));
    print_member_name(headers.member_name);

    int status = ST_OK;
    // report_entries has already read the name and the extra field, so the comment is the last
    // unread part of the entry. It has to be skipped because the walk expects the next signature
    // right behind it.
    if (!keep_status(handle_string_field(entry.comment_length, STRING_SKIP), status))
        return status;
    return status;
}

// The values of the Zip64 extended information extra field, each one the
// header asked for (its own field holding 0xFFFFFFFF, 0xFFFF for the disk).
static void report_zip64_field()
{
    const CentralEntry &entry = archive.central;
    // entry already holds the values taken from the Zip64 field, so the header's own values are
    // needed to tell which ones were asked for. If only the raw compressed size is 0xFFFFFFFF,
    // only that line is printed.
    const ZipRawSizes &raw = archive.central_raw;
    out_printf("\n  The Zip64 extra field holds:\n");
    if (raw.uncompressed_size == 0xFFFFFFFFu)
        out_printf("  uncompressed size:                                %s bytes\n",
                   size_text(entry.uncompressed_size));
    if (raw.compressed_size == 0xFFFFFFFFu)
        out_printf("  compressed size:                                  %s bytes\n",
                   size_text(entry.compressed_size));
    if (raw.local_header_offset == 0xFFFFFFFFu)
        out_printf("  offset of local header from start of archive:     %s (%sh) bytes\n",
                   size_text(entry.local_header_offset), hex_text(entry.local_header_offset));
    if (raw.disk_start == 0xFFFFu)
        out_printf("  disk number on which file begins:                 disk %u\n",
                   static_cast<unsigned>(entry.disk_start));
}

int report_entry_verbose()
{
    const CentralEntry &entry = archive.central;
    uint32_t a = entry.external_attributes >> 16;
    int status = ST_OK;

    out_printf("  ");
    print_member_name(headers.member_name);
    out_printf("\n  host operating system (created on):               %s\n",
               host_long_name(entry.host_made_by));
    out_printf("  version of encoding software:                     %d.%d\n",
               static_cast<int>(entry.version_made_by / 10),
               static_cast<int>(entry.version_made_by % 10));
    out_printf("  minimum operating system compatibility required:  %s\n",
               host_long_name(entry.host_needed));
    out_printf("  minimum software version required to extract:     %d.%d\n",
               static_cast<int>(entry.version_needed / 10),
               static_cast<int>(entry.version_needed % 10));
    out_printf("  compression method:                               %s\n",
               method_long_name(entry.method));
    if (entry.method == METHOD_IMPLODED) {
        out_printf("  size of sliding dictionary (implosion):           %cK\n",
                   (entry.flags & FLAG_IMPLODE_8K) ? '8' : '4');
        out_printf("  number of Shannon-Fano trees (implosion):         %c\n",
                   (entry.flags & FLAG_IMPLODE_3_TREES) ? '3' : '2');
    } else if (entry.method == METHOD_DEFLATED) {
        out_printf("  compression sub-type (deflation):                 %s\n",
                   deflate_subtypes[(entry.flags >> 1) & 3]);
    }
    out_printf("  file security status:                             %sencrypted\n",
               (entry.flags & FLAG_ENCRYPTED) ? "" : "not ");
    out_printf("  extended local header:                            %s\n",
               (entry.flags & FLAG_DATA_DESCRIPTOR) ? "yes" : "no");
    out_printf("  file last modified on:                            %s\n",
               format_entry_time(entry.mod_date, entry.mod_time));
    out_printf("  32-bit CRC value (hex):                           %.8lx\n",
               static_cast<unsigned long>(entry.crc32));
    out_printf("  compressed size:                                  %s bytes\n",
               size_text(entry.compressed_size));
    out_printf("  uncompressed size:                                %s bytes\n",
               size_text(entry.uncompressed_size));
    out_printf("  length of filename:                               %u characters\n",
               entry.name_length);
    out_printf("  length of extra field:                            %u bytes\n",
               entry.extra_length);
    out_printf("  length of file comment:                           %u characters\n",
               entry.comment_length);
    out_printf("  disk number on which file begins:                 disk %u\n", entry.disk_start);
    out_printf("  apparent file type:                               %s\n",
               (entry.internal_attributes & 1) ? "text" : "binary");

    switch (host_style(entry.host_made_by)) {
    case STYLE_VMS: {
        char groups[3][5];
        vms_protection_group(a, 6, groups[0]);
        vms_protection_group(a, 3, groups[1]);
        vms_protection_group(a, 0, groups[2]);
        // The owner's rights stand in both the system and the owner place.
        char text[32];
        // Four full groups take 21 characters with their punctuation, which fits the buffer. Mode
        // 0750 gives "(RWED,RWED,RE,)", the last place being empty.
        std::snprintf(text, sizeof text, "(%s,%s,%s,%s)", groups[0], groups[0], groups[1],
                      groups[2]);
        out_printf("  VMS file attributes (%06o octal):               %s\n",
                   static_cast<unsigned>(a), text);
        break;
    }
    case STYLE_AMIGA: {
        char text[10];
        amiga_attribute_text(a, text);
        out_printf("  Amiga file attributes (%06o octal):             %s\n",
                   static_cast<unsigned>(a), text);
        break;
    }
    case STYLE_MSDOS:
        // The low byte is shifted out here because the MS-DOS line below prints it for every host.
        // External attributes 0x0120 show as 000001 here and as 20 below.
        out_printf("  non-MSDOS external file attributes:               %06lX hex\n",
                   static_cast<unsigned long>(entry.external_attributes >> 8));
        break;
    default: {
        char text[11];
        unix_attribute_text(a, 1, text);
        out_printf("  Unix file attributes (%06o octal):              %s\n",
                   static_cast<unsigned>(a), text);
        break;
    }
    }

    // The value 0x21 gives "rdo arc", while read-only alone is spelled out and 0 gives "none". A
    // value with none of the six named bits, such as 0x40, prints its number and no names.
    unsigned d = entry.external_attributes & 0xff;
    if (d == 0)
        out_printf("  MS-DOS file attributes (%02X hex):                  none\n", d);
    else if (d == DOS_READ_ONLY)
        out_printf("  MS-DOS file attributes (%02X hex):                  read-only\n", d);
    else
        out_printf("  MS-DOS file attributes (%02X hex):                  %s%s%s%s%s%s\n", d,
                   (d & DOS_READ_ONLY) ? "rdo " : "", (d & DOS_HIDDEN) ? "hid " : "",
                   (d & DOS_SYSTEM) ? "sys " : "", (d & DOS_VOLUME_LABEL) ? "lab " : "",
                   (d & DOS_DIRECTORY) ? "dir " : "", (d & DOS_ARCHIVE) ? "arc" : "");
    out_printf("  offset of local header from start of archive:     %s (%sh) bytes\n",
               size_text(entry.local_header_offset), hex_text(entry.local_header_offset));

    if (entry.extra_length == 0) {
        out_printf("\n");
    } else {
        // The extra field was read with the name (report_entries).
        if (entry.zip64)
            report_zip64_field();
        // The first description that fits is used: OS/2 attributes, then AES, then the unknown
        // notice. That notice is left out when the Zip64 values have just been listed, since the
        // field is then known at least in part.
        uint32_t ea_size =
            ea_size_of_extra(headers.extra_field_copy.get(), headers.extra_field_length);
        // Read only when find_aes_extra_field succeeds. The key length follows from the strength:
        // 1 gives 64 * 2 = 128 bits, 2 gives 192 and 3 gives 256.
        AesExtraField aes;
        if (ea_size != 0)
            out_printf("\n  This file has %lu bytes of OS/2 EA's in the local extra field.\n"
                       "  (May not match OS/2 \"dir\" amount due to storage method.)\n\n",
                       static_cast<unsigned long>(ea_size));
        else if (find_aes_extra_field(headers.extra_field_copy.get(), headers.extra_field_length,
                                      &aes))
            out_printf("\n  WinZip AES encryption (AE-%u):                     %u-bit key\n"
                       "  compression method inside the encryption:         %s\n",
                       aes.version, 64 * (aes.strength + 1), method_long_name(aes.method));
        else if (!entry.zip64)
            out_printf("\n  There is an unknown extra field (skipping).\n");
    }

    if (entry.comment_length == 0) {
        out_printf("  There is no file comment.\n");
    } else {
        out_printf("------------------------- file comment begins ----------------------------\n");
        // A warning still gets the closing line; a worse result ends the entry here and, through
        // report_entries, the whole walk.
        if (!keep_status(handle_string_field(entry.comment_length, STRING_DISPLAY), status))
            return status;
        out_printf("-------------------------- file comment ends -----------------------------\n");
    }
    return status;
}
