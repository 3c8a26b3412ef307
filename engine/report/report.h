// Report mode (kexlist, kextra -Z): describes an archive's structure instead
// of extracting it.  report_options parses the mode's options in place of
// the normal parser; the archive loop then calls report_archive_header after
// the end-record search and report_entries with the input at the first
// central header.  The entry formats print one central directory entry each.
//
// Owns ReportSettings, which keeps its values from one engine call to the
// next for the rest of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../archive.h"

// Folds a step's result into the entry's or the walk's status: a warning is
// kept and the work goes on (true); anything worse becomes the status and
// ends it (false).
inline bool keep_status(int result, int &status)
{
    if (result > ST_WARN) {
        status = result;
        return false;
    }
    if (result > status)
        status = result;
    return true;
}

// The chosen format and the header switch.  report_format starts at -1 (no
// format chosen yet); -2 marks a negated format letter.  Both survive
// between engine calls: a later call starts from what the previous left.
enum : int {
    REPORT_FORMAT_UNSET = -1,
    REPORT_FORMAT_NEGATED = -2,
    REPORT_HEADER_TOTALS = 0, // header line and/or totals only
    REPORT_NAMES_ONLY = 1,    // -1
    REPORT_NAMES = 2,         // -2: names, header and totals allowed
    REPORT_SHORT = 3,         // -s
    REPORT_MEDIUM = 4,        // -m: with ratio
    REPORT_LONG = 5,          // -l: with compressed size
    REPORT_VERBOSE = 10,      // -v
};

struct ReportSettings {
    int report_format;
    int report_header;
};
extern ReportSettings report;

int report_options(int &argc, char **&argv);
int report_archive_header();
int report_entries();

// One central directory entry, the one just read into archive.central with
// its name in headers.member_name.  Both read or skip the entry's extra field
// and comment, leaving the input after the entry.
int report_entry_line();
int report_entry_verbose();

// Texts of an entry, built in buffers that the next call overwrites: the
// time text for the current report_format, and the method names that are
// made from the flags or the method number.
const char *format_entry_time(unsigned date, unsigned time);
const char *method_long_name(unsigned method);
const char *method_short_name(unsigned method, unsigned flags);

// Host systems by their number; every number from HOST_UNKNOWN on shares
// the last names.
constexpr unsigned HOST_UNKNOWN = 12;
const char *host_long_name(unsigned host);
const char *host_short_name(unsigned host);

// How a host's attribute bits are shown.
enum : int { STYLE_MSDOS = 0, STYLE_AMIGA = 1, STYLE_VMS = 2, STYLE_UNIX = 3 };
int host_style(unsigned host);

// Attribute texts.  attributes is the upper half of the external
// attributes, except for the MS-DOS letters, which take the whole field and
// the entry's name (an executable suffix marks the execute position).
void vms_protection_group(uint32_t attributes, int shift, char group[5]);
void amiga_attribute_text(uint32_t attributes, char text[10]);
void unix_attribute_text(uint32_t attributes, int verbose, char text[11]);
void msdos_attribute_letters(uint32_t external_attributes, const char *name, char text[7]);

// The attribute column of the line formats: the host style's text padded to
// 12 and the version that made the entry.
constexpr std::size_t ATTRIBUTE_COLUMN_SIZE = 48;
void attribute_column(const CentralEntry &entry, const char *name,
                      char column[ATTRIBUTE_COLUMN_SIZE]);

// Size of the OS/2 extended attributes that the extra field's first block
// announces, or 0 when it is no such block (or too short to hold one).
uint32_t ea_size_of_extra(const unsigned char *extra_copy, unsigned length);
