// Report mode options and driver.  report_options parses the mode's option
// letters and settles the format and the header and totals switches;
// report_archive_header prints the header line, the end-record description
// of the verbose format and the archive comment; report_entries walks the
// central directory, selects entries by the patterns, hands each to its
// format and prints the totals and the cautions for unmatched patterns.
//
// Owns ReportSettings.  Called by engine_main (options) and by the archive
// loop (header and entries).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "../archive.h"
#include "../headers.h"
#include "../input.h"
#include "../listing.h"
#include "../matching.h"
#include "report.h"

// The initial values count only for the first engine call. report_options changes both members and
// nothing here puts them back, so a call without a format letter after one with -v is verbose
// again.
ReportSettings report = {REPORT_FORMAT_UNSET, 0};

namespace
{

// Archive names this long get the header line without its words, so the
// line keeps to one screen line.
constexpr std::size_t LONG_ARCHIVE_NAME = 39;

inline const char *plural(unsigned count)
{
    return count == 1 ? "" : "s";
}

// One flag per pattern, set when the pattern matched an entry.  An empty
// list (or no memory for the flags) has no flags, and then no cautions.
struct MatchFlags {
    std::unique_ptr<int[]> flags;
    int count;

    // The parentheses after the array set each flag to 0. count is computed from flags, which
    // works because flags is declared, and so initialised, first. If the allocation fails, count
    // becomes 0 and mark does nothing.
    explicit MatchFlags(int n)
        : flags(n > 0 ? new (std::nothrow) int[n]() : nullptr), count(flags ? n : 0)
    {
    }
    void mark(int index)
    {
        // The include list can hold more patterns than are counted: with the built-in "*" and a
        // count of 0, index 0 is ignored instead of being written through a null pointer.
        if (index < count)
            flags[index] = 1;
    }
};

// Whether the entry named name is selected; marks the patterns that matched.
// The lists end at a null entry (the include list may be the built-in "*"
// while its count is 0), so only the first count patterns carry a flag.
bool select_entry(const char *name, MatchFlags &included, MatchFlags &excluded)
{
    if (args.process_all_members)
        return true;
    if (args.include_patterns == nullptr)
        return false;
    // The first include pattern that matches decides, and later ones are neither tried nor marked
    // for this entry. With "*.c" and "a*", the name a.c marks only the first.
    for (int i = 0; args.include_patterns[i] != nullptr; ++i) {
        if (!pattern_match(name, args.include_patterns[i], 0))
            continue;
        included.mark(i);
        // An exclude pattern beats the include pattern. The include pattern is already marked by
        // then, so it gets no caution at the end even if every entry it matched was excluded.
        if (args.exclude_count > 0 && args.exclude_patterns != nullptr) {
            for (int j = 0; j < args.exclude_count && args.exclude_patterns[j] != nullptr; ++j) {
                if (pattern_match(name, args.exclude_patterns[j], 0)) {
                    excluded.mark(j);
                    return false;
                }
            }
        }
        return true;
    }
    return false;
}

// Moves the input past the comment, the only part of the entry still unread once report_entries
// has taken the name and the extra field. Returns 0 when the walk has to stop with the result in
// status, and 1 otherwise, also after a warning.
int skip_entry_fields(int &status)
{
    if (!keep_status(handle_string_field(archive.central.comment_length, STRING_SKIP), status))
        return 0;
    return 1;
}

void print_end_record_description()
{
    const EndRecord &end = archive.end;
    out_printf("\nEnd-of-central-directory record:\n");
    out_printf("-------------------------------\n\n");
    // A classic expected offset wraps like the 32-bit fields it is made of.
    const uint64_t expected = static_cast<uint64_t>(archive.expected_end_offset);
    out_printf("  Actual offset of end-of-central-dir record:   %9s (%sh)\n"
               "  Expected offset of end-of-central-dir record: %9s (%sh)\n"
               "  (based on the length of the central directory and its expected offset)\n\n",
               size_text(static_cast<uint64_t>(archive.end_record_offset)),
               hex_text(static_cast<uint64_t>(archive.end_record_offset)), size_text(expected),
               hex_text(archive.zip64_end ? expected : static_cast<uint32_t>(expected)));
    if (archive.zip64_end) {
        const Zip64EndRecord &z = archive.zip64;
        // The Zip64 record is expected where the central directory ends, so that offset is shown
        // as its actual place. Versions are stored as ten times the major number plus the minor:
        // 45 shows as 4.5.
        out_printf("  Actual offset of Zip64 end-of-central-dir record: %9s (%sh)\n"
                   "  (the counts, length and offset of the central directory below are\n"
                   "  that record's; the Zip64 locator precedes the end-of-central-dir record)\n\n"
                   "  Zip64 locator at %s: the record at %s, disk %u of %u.  Record: %s\n"
                   "  bytes after 12, version %u.%u, needs %u.%u, %s entries on this disk.\n\n",
                   size_text(static_cast<uint64_t>(archive.directory_end_offset)),
                   hex_text(static_cast<uint64_t>(archive.directory_end_offset)),
                   size_text(static_cast<uint64_t>(archive.zip64_locator_offset)),
                   size_text(z.recorded_offset), static_cast<unsigned>(z.locator_disk),
                   static_cast<unsigned>(z.disk_count), size_text(z.record_size),
                   z.version_made_by / 10, z.version_made_by % 10, z.version_needed / 10,
                   z.version_needed % 10, size_text(z.entries_this_disk));
    }
    const char *entry_word = end.entries_total == 1 ? "entry" : "entries";
    if (end.this_disk == 0) {
        out_printf("  This zipfile constitutes the sole disk of a single-part archive; its\n"
                   "  central directory contains %u %s.  The central directory is %s\n"
                   "  (%sh) bytes long, and its (expected) offset in bytes from the\n"
                   "  beginning of the zipfile is %s (%sh).\n\n",
                   end.entries_total, entry_word, size_text(end.central_size),
                   hex_text(end.central_size), size_text(end.central_offset),
                   hex_text(end.central_offset));
    } else {
        out_printf("  This zipfile constitutes disk %u of a multi-part archive.  The central\n"
                   "  directory starts on disk %u; %u of its entries %s contained within\n"
                   "  this zipfile, out of a total of %u %s.  The entire central\n"
                   "  directory is %s (%sh) bytes long, and its offset in bytes from\n"
                   "  the beginning of the zipfile in which it begins is %s (%sh).\n\n",
                   end.this_disk, end.central_start_disk, end.entries_this_disk,
                   end.entries_this_disk == 1 ? "is" : "are", end.entries_total, entry_word,
                   size_text(end.central_size), hex_text(end.central_size),
                   size_text(end.central_offset), hex_text(end.central_offset));
    }
}

} // namespace

// On success argv points at the archive name and argc counts the patterns after it. For the
// arguments -l a.zip "*.c", argc starts at 4, n drops from 3 to 2 after the option, and argc ends
// as 1.
int report_options(int &argc, char **&argv)
{
    int usage_error = 0;
    // The header and totals switches have one value for the line formats
    // (on unless turned off) and one for the others (off unless asked for).
    int header_long = 1, header_short = 0;
    int totals_long = 1, totals_short = 0;
    // These tell a switch that was asked for from one that is on by default; the difference
    // matters once patterns are given.
    int header_given = 0, totals_given = 0;
    // Dashes before a letter negate it; they carry over from one option
    // entry to the next until a letter uses them up.
    int negation_count = 0;

    int n = argc - 1;
    ++argv;
    while (n > 0 && (*argv)[0] == '-') {
        // The first dash only marks an option, so negation starts with the second: --h turns the
        // header off, and -h-t turns the header on and the totals off.
        for (const char *p = *argv + 1; *p != '\0'; ++p) {
            int format = -1;
            switch (*p) {
            case '1':
                format = REPORT_NAMES_ONLY;
                break;
            case '2':
                format = REPORT_NAMES;
                break;
            case 's':
                format = REPORT_SHORT;
                break;
            case 'm':
                format = REPORT_MEDIUM;
                break;
            case 'l':
                format = REPORT_LONG;
                break;
            case 'v':
                format = REPORT_VERBOSE;
                break;
            case 'h':
                if (negation_count > 0) {
                    header_long = header_short = 0;
                    negation_count = 0;
                } else {
                    header_long = header_short = 1;
                    header_given = 1;
                    // Only an unset format gives way, so -h can stand alone for the header, while
                    // -lh and -hl both end as the long format: in the first the format is already
                    // chosen, in the second the l replaces it.
                    if (report.report_format == REPORT_FORMAT_UNSET)
                        report.report_format = REPORT_HEADER_TOTALS;
                }
                break;
            case 't':
                if (negation_count > 0) {
                    totals_long = totals_short = 0;
                    negation_count = 0;
                } else {
                    totals_long = totals_short = 1;
                    totals_given = 1;
                    if (report.report_format == REPORT_FORMAT_UNSET)
                        report.report_format = REPORT_HEADER_TOTALS;
                }
                break;
            case 'z':
                options.comment_only = negation_count > 0 ? 0 : 1;
                negation_count = 0;
                break;
            case 'Z':
                // The letter is accepted without effect, and a pending negation stays for the next
                // letter.
                break;
            case '-':
                ++negation_count;
                break;
            default:
                usage_error = 1;
                break;
            }
            if (format >= 0) {
                if (negation_count > 0) {
                    // The last format letter wins. A negated one, whichever letter it is, discards
                    // the choice made so far; if no other follows, the check after the loop turns
                    // it into the short format.
                    report.report_format = REPORT_FORMAT_NEGATED;
                    negation_count = 0;
                } else {
                    report.report_format = format;
                }
            }
        }
        --n;
        ++argv;
    }

    if (n == 0 || usage_error) {
        argc = n - 1;
        return print_usage(usage_error);
    }

    int patterns_given = n - 1 > 0;
    // Patterns ask for entries, so the header and totals format becomes the short one when there
    // are some: -h a.zip "*.c" prints a header and entry lines. The unset and negated formats,
    // both below 0, end here as well.
    if (report.report_format < 0 ||
        (report.report_format == REPORT_HEADER_TOTALS && patterns_given))
        report.report_format = REPORT_SHORT;

    switch (report.report_format) {
    case REPORT_NAMES_ONLY:
        // Turns the extras off even if -h, -t or -z asked for them, so that the listing consists
        // of names alone.
        report.report_header = 0;
        options.test_only = 0;
        options.comment_only = 0;
        break;
    case REPORT_SHORT:
    case REPORT_MEDIUM:
    case REPORT_LONG:
        // In this mode test_only is the switch for the totals line. Patterns turn header and
        // totals off unless a letter asked for them: -l a.zip prints both, -l a.zip "*.c" neither,
        // and -lt a.zip "*.c" the totals.
        report.report_header = (patterns_given && !header_given) ? 0 : header_long;
        options.test_only = (patterns_given && !totals_given) ? 0 : totals_long;
        break;
    case REPORT_VERBOSE:
        report.report_header = header_long;
        options.test_only = totals_short;
        break;
    default: // header and totals only, or names with both allowed
        report.report_header = header_short;
        options.test_only = totals_short;
        break;
    }

    argc = n - 1;
    return ST_OK;
}

// The archive comment is read from the input, which has to stand at its start when this is called.
// A failure to read it becomes a warning, whatever the result was.
int report_archive_header()
{
    const EndRecord &end = archive.end;
    if (report.report_header) {
        if (std::strlen(archive.archive_name) < LONG_ARCHIVE_NAME)
            out_printf("Archive:  %s   %s bytes   %d file%s\n", archive.archive_name,
                       size_text(static_cast<uint64_t>(archive.archive_size)),
                       static_cast<int>(end.entries_total), plural(end.entries_total));
        else
            out_printf("Archive:  %s   %s   %d\n", archive.archive_name,
                       size_text(static_cast<uint64_t>(archive.archive_size)),
                       static_cast<int>(end.entries_total));
    }

    // Of the formats, only the verbose one, 10, is above 9. It shows the comment with or without
    // -z; the others show it only when comment_only is set.
    if (report.report_format > 9) {
        print_end_record_description();
        if (end.comment_length == 0) {
            out_printf("  There is no zipfile comment.\n");
            return ST_OK;
        }
        out_printf("  The zipfile comment is %u bytes long and contains the following text:\n\n",
                   end.comment_length);
        out_printf("======================== zipfile comment begins ==========================\n");
        int result = handle_string_field(end.comment_length, STRING_DISPLAY);
        out_printf("========================= zipfile comment ends ===========================\n");
        if (result != ST_OK) {
            out_printf("\n  The zipfile comment is truncated.\n");
            return ST_WARN;
        }
        return ST_OK;
    }

    if (options.comment_only > 0 && end.comment_length != 0) {
        if (handle_string_field(end.comment_length, STRING_DISPLAY) != ST_OK) {
            err_printf("\ncaution:  zipfile comment truncated\n");
            return ST_WARN;
        }
    }
    return ST_OK;
}

// Walks the directory strictly forward: signature, header, name, extra field, comment. Each pass
// that continues has to consume all of them, or the next signature check fails. A warning is kept
// and the walk goes on; a worse result returns at once, without totals or cautions.
int report_entries()
{
    MatchFlags included(args.include_patterns != nullptr ? args.include_count : 0);
    MatchFlags excluded(args.exclude_patterns != nullptr ? args.exclude_count : 0);
    int status = ST_OK;
    unsigned selected = 0;
    uint64_t uncompressed_sum = 0, compressed_sum = 0;

    // Report mode neither folds names nor converts text.
    MemberInfo *member = headers.current_member;
    if (member != nullptr) {
        member->flags.lowercase_name = false;
        member->flags.convert_text = false;
    }

    unsigned char signature[4];
    for (unsigned entry_index = 0; entry_index < archive.end.entries_total; ++entry_index) {
        // Cleared before each read so that a short read of one to three bytes leaves zeros behind
        // and not the previous signature's bytes, which could complete a match. Reading nothing
        // counts as an early end, a partial signature as a bad archive.
        std::memset(signature, 0, sizeof signature);
        if (read_block(signature, 4) < 1)
            return ST_EARLY_EOF;
        if (std::memcmp(signature, central_header_signature, 4) != 0) {
            err_printf("error:  expected central file header signature not found (file #%u).\n",
                       entry_index);
            return ST_BADERR;
        }
        int result = read_central_entry();
        if (result != ST_OK)
            return result;
        const CentralEntry &entry = archive.central;

        if (member != nullptr) {
            // The label bit counts only for hosts 0, 5, 6 and 11; for the others the flag is
            // cleared even if the bit is set.
            unsigned host = entry.host_made_by < HOST_UNKNOWN ? entry.host_made_by : HOST_UNKNOWN;
            member->flags.volume_label = (entry.external_attributes & 0x08) &&
                                         (host == 0 || host == 5 || host == 6 || host == 11);
        }
        // A name field of length 0 reads nothing: the entry must not show
        // the previous entry's name.
        headers.member_name[0] = '\0';
        if (!keep_status(handle_string_field(entry.name_length, STRING_FILENAME), status))
            return status;
        // The extra field is read here, before anything is shown: it may
        // hold the entry's UTF-8 name and its Zip64 sizes and offset.
        headers.extra_field_copy.reset();
        // Copy and length are cleared together, so that an entry without an extra field is not
        // described by the previous entry's.
        headers.extra_field_length = 0;
        if (!keep_status(handle_string_field(entry.extra_length, STRING_EXTRA), status))
            return status;
        // Both steps use the extra field just read and come before select_entry, so the patterns
        // are compared with the final name. A damaged Zip64 field can only raise the status; the
        // walk goes on.
        take_utf8_name(entry.flags);
        const Zip64Fields zip64 = take_zip64_central();
        if (zip64 > ZIP64_TAKEN)
            status = std::max(status, zip64_field_damaged("central"));

        if (!select_entry(headers.member_name, included, excluded)) {
            // An entry that is not selected adds nothing to the totals but keeps its number, so
            // the entry numbers of the verbose format can have gaps.
            if (!skip_entry_fields(status))
                return status;
            continue;
        }

        switch (report.report_format) {
        case REPORT_HEADER_TOTALS:
            if (!skip_entry_fields(status))
                return status;
            break;
        case REPORT_NAMES_ONLY:
        case REPORT_NAMES:
            print_member_name(headers.member_name);
            if (!skip_entry_fields(status))
                return status;
            break;
        case REPORT_VERBOSE:
            out_printf("%s\nCentral directory entry #%d:\n", "\f", static_cast<int>(entry_index));
            out_printf("---------------------------\n\n");
            if (!keep_status(report_entry_verbose(), status))
                return status;
            break;
        default:
            if (!keep_status(report_entry_line(), status))
                return status;
            break;
        }

        uncompressed_sum += entry.uncompressed_size;
        compressed_sum += shown_compressed(entry.compressed_size, (entry.flags & 1) != 0);
        ++selected;
    }

    std::memset(signature, 0, sizeof signature);
    if (read_block(signature, 4) < 1)
        return ST_EARLY_EOF;
    // The signature after the last counted entry should belong to an end record. If it does not,
    // the result is a warning and the totals are still printed.
    if (!directory_end_signature(signature)) {
        err_printf("\nnote:  didn't find end-of-central-dir signature at end of central dir.\n");
        status = ST_WARN;
    }

    if (options.test_only) {
        int ratio = compression_ratio(uncompressed_sum, compressed_sum);
        // The ratio is in tenths of a percent. Its sign is printed separately because -5 / 10 is 0
        // and would lose it: -5 shows as -0.5% and 456 as 45.6%.
        int magnitude = ratio < 0 ? -ratio : ratio;
        out_printf("%d file%s, %s bytes uncompressed, %s bytes compressed:  %s%d.%d%%\n",
                   static_cast<int>(selected), plural(selected), size_text(uncompressed_sum),
                   size_text(compressed_sum), ratio < 0 ? "-" : "", magnitude / 10, magnitude % 10);
    }

    // The cautions leave the status as it is. Only the counted patterns have a flag to test, so
    // the built-in "*" with a count of 0 is never reported.
    for (int i = 0; i < included.count && args.include_patterns[i] != nullptr; ++i)
        if (!included.flags[i])
            err_printf("caution: filename not matched:  %s\n", args.include_patterns[i]);
    for (int i = 0; i < excluded.count && args.exclude_patterns[i] != nullptr; ++i)
        if (!excluded.flags[i])
            err_printf("caution: excluded filename not matched:  %s\n", args.exclude_patterns[i]);
    return status;
}
