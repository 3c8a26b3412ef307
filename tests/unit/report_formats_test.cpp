// The report mode's entry texts: times, host and method names, attribute
// texts and the attribute column of the line formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive.h"
#include "report/report.h"

namespace
{

// Sets report_format for one test and puts the previous value back, since
// the setting survives from one engine call to the next.
struct FormatScope {
    int saved;
    explicit FormatScope(int format) : saved(report.report_format)
    {
        report.report_format = format;
    }
    ~FormatScope() { report.report_format = saved; }
};

constexpr unsigned dos_date(unsigned year, unsigned month, unsigned day)
{
    return ((year - 1980) << 9) | (month << 5) | day;
}
constexpr unsigned dos_time(unsigned hour, unsigned minute, unsigned second)
{
    return (hour << 11) | (minute << 5) | (second / 2);
}

TEST(ReportEntryTime, LineAndVerboseForms)
{
    struct Case {
        int format;
        unsigned date, time;
        const char *text;
    } cases[] = {
        {REPORT_SHORT, dos_date(2002, 1, 15), dos_time(10, 30, 8), "15-Jan-102 10:30"},
        {REPORT_LONG, dos_date(1980, 12, 1), dos_time(0, 0, 0), " 1-Dec-80 00:00"},
        {REPORT_VERBOSE, dos_date(2002, 1, 15), dos_time(10, 30, 8), "2002 Jan 15 10:30:08"},
        {REPORT_VERBOSE, dos_date(2107, 12, 31), dos_time(23, 59, 58), "2107 Dec 31 23:59:58"},
        // Month fields 0 and 13 to 15 have no name: a placeholder of the
        // same width, never a text from beyond the table.
        {REPORT_SHORT, dos_date(1999, 0, 5), dos_time(1, 2, 0), " 5-???-99 01:02"},
        {REPORT_MEDIUM, dos_date(1999, 13, 5), 0, " 5-???-99 00:00"},
        {REPORT_VERBOSE, dos_date(1999, 15, 5), 0, "1999 ??? 5 00:00:00"},
        // Out-of-range clock fields are shown as stored.
        {REPORT_VERBOSE, dos_date(1990, 6, 0), 0xffff, "1990 Jun 0 31:63:62"},
    };
    for (const Case &c : cases) {
        FormatScope scope(c.format);
        EXPECT_STREQ(format_entry_time(c.date, c.time), c.text) << c.format << " " << c.date;
    }
}

TEST(ReportNames, HostsCapAtUnknown)
{
    EXPECT_STREQ(host_long_name(0), "MS-DOS, OS/2 or NT FAT");
    EXPECT_STREQ(host_short_name(3), "unx");
    EXPECT_STREQ(host_long_name(11), "NT NTFS");
    EXPECT_STREQ(host_short_name(11), "ntf");
    EXPECT_STREQ(host_long_name(12), "unknown");
    EXPECT_STREQ(host_short_name(200), "???");
    EXPECT_EQ(host_style(0), STYLE_MSDOS);
    EXPECT_EQ(host_style(6), STYLE_MSDOS);
    EXPECT_EQ(host_style(11), STYLE_MSDOS);
    EXPECT_EQ(host_style(1), STYLE_AMIGA);
    EXPECT_EQ(host_style(2), STYLE_VMS);
    for (unsigned host : {3u, 4u, 5u, 7u, 8u, 9u, 10u, 12u, 255u})
        EXPECT_EQ(host_style(host), STYLE_UNIX) << host;
}

TEST(ReportNames, MethodsShortAndLong)
{
    struct Case {
        unsigned method, flags;
        const char *short_name, *long_name;
    } cases[] = {
        {0, 0, "stor", "none (stored)"},      {1, 0, "shrk", "shrunk"},
        {2, 0, "re:1", "reduced (factor 1)"}, {5, 0, "re:4", "reduced (factor 4)"},
        {6, 0, "i4:2", "imploded"},           {6, 2, "i8:2", "imploded"},
        {6, 6, "i8:3", "imploded"},           {7, 0, "tokn", "tokenized"},
        {8, 0, "defN", "deflated"},           {8, 2, "defX", "deflated"},
        {8, 4, "defF", "deflated"},           {8, 6, "defS", "deflated"},
        {8, 0xfff9, "defN", "deflated"},      {9, 0, "u009", "unknown (9)"},
        {12, 0, "u012", "unknown (12)"},      {65535, 0, "u65535", "unknown (65535)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(std::string(method_short_name(c.method, c.flags)), c.short_name) << c.method;
        EXPECT_EQ(std::string(method_long_name(c.method)), c.long_name) << c.method;
    }
}

TEST(ReportAttributes, UnixModes)
{
    struct Case {
        uint32_t mode;
        const char *line, *verbose;
    } cases[] = {
        {0100644, "-rw-r--r--", "-rw-r--r--"}, {040755, "drwxr-xr-x", "drwxr-xr-x"},
        {0120777, "lrwxrwxrwx", "lrwxrwxrwx"}, {0102755, "-rwxr-sr-x", "-rwxr-sr-x"},
        {0102745, "-rwxr-Sr-x", "-rwxr-lr-x"}, {0104755, "-rwsr-xr-x", "-rwsr-xr-x"},
        {0104644, "-rwSr--r--", "-rwSr--r--"}, {0101777, "-rwxrwxrwt", "-rwxrwxrwt"},
        {0101776, "-rwxrwxrwT", "-rwxrwxrwT"}, {0107000, "---S--S--T", "---S--l--T"},
        {010600, "prw-------", "prw-------"},  {020600, "crw-------", "crw-------"},
        {060600, "brw-------", "brw-------"},  {0140600, "srw-------", "srw-------"},
        {0170600, "?rw-------", "?rw-------"}, {0, "?---------", "?---------"},
    };
    for (const Case &c : cases) {
        char text[11];
        unix_attribute_text(c.mode, 0, text);
        EXPECT_STREQ(text, c.line) << std::oct << c.mode;
        unix_attribute_text(c.mode, 1, text);
        EXPECT_STREQ(text, c.verbose) << std::oct << c.mode;
    }
}

TEST(ReportAttributes, AmigaBits)
{
    struct Case {
        uint32_t bits;
        const char *text;
    } cases[] = {
        {0x0400 | 0x0f, "-----rwed"},
        {0x0800 | 0xff, "dhsparwed"},
        {0x0c00 | 0x80, "?h-------"},
        {0x0000 | 0x41, "?-s-----d"},
    };
    for (const Case &c : cases) {
        char text[10];
        amiga_attribute_text(c.bits, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.bits;
    }
}

TEST(ReportAttributes, VmsGroups)
{
    struct Case {
        uint32_t bits;
        int shift;
        const char *group;
    } cases[] = {
        {0777, 6, "RWED"}, {0777, 0, "RWED"}, {0640, 6, "RWD"}, {0640, 3, "R"},
        {0640, 0, ""},     {0010, 3, "E"},    {0020, 3, "WD"},
    };
    for (const Case &c : cases) {
        char group[5];
        vms_protection_group(c.bits, c.shift, group);
        EXPECT_STREQ(group, c.group) << std::oct << c.bits << " " << c.shift;
    }
}

TEST(ReportAttributes, MsdosLetters)
{
    struct Case {
        uint32_t attributes;
        const char *name, *text;
    } cases[] = {
        {0x00, "readme.txt", "-rw----"},  {0x20, "SETUP.EXE", "-rwxa--"},
        {0x20, "tool.Com", "-rwxa--"},    {0x00, "run.bat", "-rwx---"},
        {0x00, "4dos.btm", "-rwx---"},    {0x00, "go.CMD", "-rwx---"},
        {0x00, "a.exe.txt", "-rw----"}, // the last dot counts
        {0x00, "prog.exec", "-rwx---"}, // only the first three characters after the dot
        {0x00, "prog.ex", "-rw----"},     {0x00, "exe", "-rw----"},
        {0x01, "ro", "-r-----"},          {0x02, "h", "-rw--h-"},
        {0x04, "s", "-rw---s"},           {0x10, "d/", "drw----"},
        {0x3f, "LABEL.EXE", "Vr--ahs"}, // a volume label is never executable
        {0x08, "DISKLABEL01", "Vrw----"},
    };
    for (const Case &c : cases) {
        char text[8] = {};
        msdos_attribute_letters(c.attributes, c.name, text);
        EXPECT_STREQ(text, c.text) << c.name;
    }
}

TEST(ReportAttributes, LineColumnByHostStyle)
{
    struct Case {
        unsigned host, version;
        uint32_t external;
        const char *name, *column;
    } cases[] = {
        {0, 20, 0x20, "SETUP.EXE", "-rwxa--     2.0"},
        {11, 63, 0x08, "LABEL", "Vrw----     6.3"},
        {3, 30, 0102755u << 16, "f", "-rwxr-sr-x  3.0"},
        {1, 10, (0x0400u | 0x0f) << 16, "f", "-----rwed   1.0"},
        {2, 42, 0777u << 16, "f", "RWED,RWED,RWED "},
        {2, 42, 0640u << 16, "f", "RWD,R,      4.2"},
        {2, 42, 0764u << 16, "f", "RWED,RWD,R  4.2"},
        {2, 42, 0766u << 16, "f", "RWED,RWD,RWD   "},
        {200, 255, 0100644u << 16, "f", "-rw-r--r--  25.5"},
    };
    for (const Case &c : cases) {
        CentralEntry entry = {};
        entry.host_made_by = c.host;
        entry.version_made_by = c.version;
        entry.external_attributes = c.external;
        char column[ATTRIBUTE_COLUMN_SIZE];
        attribute_column(entry, c.name, column);
        EXPECT_STREQ(column, c.column) << c.host << " " << c.name;
    }
}

TEST(ReportExtraField, Os2AttributeSize)
{
    const unsigned char ea[] = {9, 0, 4, 0, 0x10, 0x27, 0, 0};
    const unsigned char ea_zero[] = {9, 0, 4, 0, 0, 0, 0, 0};
    const unsigned char other[] = {0x55, 0x54, 5, 0, 1, 2, 3, 4, 5};
    const unsigned char second_block[] = {0x55, 0x54, 0, 0, 9, 0, 4, 0, 1, 0, 0, 0};
    EXPECT_EQ(ea_size_of_extra(ea, sizeof ea), 10000u);
    EXPECT_EQ(ea_size_of_extra(ea_zero, sizeof ea_zero), 0u);
    EXPECT_EQ(ea_size_of_extra(other, sizeof other), 0u);
    EXPECT_EQ(ea_size_of_extra(second_block, sizeof second_block), 0u);
    EXPECT_EQ(ea_size_of_extra(nullptr, 8), 0u);
    // A block cut short before its size field has no size to read.
    EXPECT_EQ(ea_size_of_extra(ea, 6), 0u);
}

} // namespace
