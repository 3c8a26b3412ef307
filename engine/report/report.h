// Report mode (kexlist, kextra -Z): describes an archive's structure instead
// of extracting it.  report_options parses the mode's options in place of
// the normal parser; the archive loop then calls report_archive_header after
// the end-record search and report_entries with the input at the first
// central header.  The entry formats print one central directory entry each.
//
// Owns ReportSettings, which keeps its values from one engine call to the
// next for the rest of the process.
#pragma once

#include <cstdint>

// The chosen format and the header switch.  report_format starts at -1 (no
// format chosen yet); -2 marks a negated format letter.  Both survive
// between engine calls: a later call starts from what the previous left.
enum : int {
    REPORT_FORMAT_UNSET = -1,
    REPORT_FORMAT_NEGATED = -2,
    REPORT_HEADER_TOTALS = 0,   // header line and/or totals only
    REPORT_NAMES_ONLY = 1,      // -1
    REPORT_NAMES = 2,           // -2: names, header and totals allowed
    REPORT_SHORT = 3,           // -s
    REPORT_MEDIUM = 4,          // -m: with ratio
    REPORT_LONG = 5,            // -l: with compressed size
    REPORT_VERBOSE = 10,        // -v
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

// Texts of an entry, built in buffers that the next call overwrites.
const char *format_entry_time(unsigned date, unsigned time);
uint32_t ea_size_of_extra(const unsigned char *extra_copy, unsigned length);
