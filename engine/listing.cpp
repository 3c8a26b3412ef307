// Archive listing.  list_members() walks the central directory from the
// first central header, selects members by the include and exclude patterns,
// prints one line per selected member in the short or the verbose format
// and a totals line, and records every listed member's name and
// uncompressed size, and their total, in the setup file table that the
// setup program reads after the call.
//
// Owns SetupFileTable (setup_file_table) and ListingState (listing).
// Called by process_archive(); compression_ratio() and print_member_name()
// serve the report mode as well.
#include "listing.h"

#include <cstring>

#include "archive.h"
#include "headers.h"
#include "input.h"
#include "matching.h"

SetupFileTable setup_file_table = {{}, {}, 0};
ListingState listing = {"Defl:#", {}};

static const char *const SHORT_HEADER[2] = {" Length    Date    Time    Name",
                                            " ------    ----    ----    ----"};
static const char *const VERBOSE_HEADER[2] = {
    " Length  Method   Size  Ratio   Date    Time   CRC-32     Name",
    " ------  ------   ----  -----   ----    ----   ------     ----"};

// Method texts by method number; 8 is the Deflate text with its option
// letter, 9 and above are formatted from the number.
constexpr const char *method_names[8] = {"Stored",  "Shrunk",  "Reduce1", "Reduce2",
                                         "Reduce3", "Reduce4", "Implode", "Token"};
static_assert(sizeof method_names / sizeof method_names[0] == 8, "methods 0 to 7 have fixed names");
constexpr char DEFLATE_LETTERS[] = "NXFS"; // by general purpose bits 2 and 1
static_assert(sizeof DEFLATE_LETTERS == 5, "four Deflate option letters");
constexpr unsigned DEFLATE_LETTER_POSITION = 5;

constexpr uint32_t DIVIDED_FORM_LIMIT = 2000000;

// Sizes past 32 bits: the same rounding in 64-bit arithmetic.  A
// magnitude past RATIO_CAP (a compressed size that passes 10^6 times the
// uncompressed one) shows as RATIO_CAP.
static int compression_ratio_wide(uint64_t u, uint64_t c)
{
    constexpr uint64_t RATIO_CAP = 1000000000u;
    if (u == 0)
        return 0;
    const uint64_t difference = c <= u ? u - c : c - u;
    uint64_t magnitude;
    if (u <= DIVIDED_FORM_LIMIT) {
        magnitude =
            difference / u >= RATIO_CAP / 1000 ? RATIO_CAP : (1000 * difference + u / 2) / u;
    } else {
        const uint64_t d = u / 1000;
        magnitude = (difference + d / 2) / d;
    }
    const int capped =
        magnitude > RATIO_CAP ? static_cast<int>(RATIO_CAP) : static_cast<int>(magnitude);
    return c <= u ? capped : -capped;
}

const char *size_text(uint64_t value)
{
    static char texts[8][24];
    static unsigned next;
    next = (next + 1) % 8;
    return decimal_digits(value, texts[next]);
}

const char *hex_text(uint64_t value)
{
    static char texts[8][24];
    static unsigned next;
    next = (next + 1) % 8;
    char *const end = texts[next] + sizeof texts[next] - 1;
    char *p = end;
    *p = '\0';
    do {
        *--p = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (end - p < 8)
        *--p = '0';
    return p;
}

int compression_ratio(uint64_t wide_u, uint64_t wide_c)
{
    if (wide_u > UINT32_MAX || wide_c > UINT32_MAX)
        return compression_ratio_wide(wide_u, wide_c);
    const uint32_t u = static_cast<uint32_t>(wide_u);
    const uint32_t c = static_cast<uint32_t>(wide_c);
    if (u == 0)
        return 0;
    uint32_t magnitude;
    if (u <= DIVIDED_FORM_LIMIT) {
        magnitude =
            c <= u ? (1000u * u - 1000u * c + u / 2) / u : (1000u * c - 1000u * u + u / 2) / u;
    } else {
        const uint32_t d = u / 1000;
        magnitude = c <= u ? (u - c + d / 2) / d : (c - u + d / 2) / d;
    }
    const int64_t ratio =
        c <= u ? static_cast<int64_t>(magnitude) : -static_cast<int64_t>(magnitude);
    return static_cast<int>(ratio);
}

// "%c%d%%" with the per-mille ratio rounded half up in magnitude.
static void ratio_text(int ratio, char *text, std::size_t size)
{
    const int64_t r = ratio;
    if (r < 0)
        std::snprintf(text, size, "%c%d%%", '-', static_cast<int>((5 - r) / 10));
    else
        std::snprintf(text, size, "%c%d%%", ' ', static_cast<int>((r + 5) / 10));
}

void print_member_name(const char *name)
{
    // Control bytes show escaped as in every message (shown_name); the line
    // goes out in pieces of at most this buffer.  A UTF-8 name goes out as
    // shown_name shows it.
    if (headers.name_is_utf8) {
        std::fputs(shown_name(name), streams.out);
        std::fputc('\n', streams.out);
        return;
    }
    char line[512];
    std::size_t used = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name);; ++p) {
        if (used + 4 > sizeof line || *p == '\0') {
            std::fwrite(line, 1, used, streams.out);
            used = 0;
            if (*p == '\0')
                break;
        }
        used += escape_name_byte(*p, line + used);
    }
    std::fputc('\n', streams.out);
}

static const char *method_text(unsigned method, unsigned flags)
{
    if (method < 8)
        return method_names[method];
    if (method == 8) {
        listing.deflate_text[DEFLATE_LETTER_POSITION] = DEFLATE_LETTERS[(flags >> 1) & 3];
        return listing.deflate_text;
    }
    std::snprintf(listing.method_text, sizeof listing.method_text, "Unk:%03d",
                  static_cast<int>(method));
    return listing.method_text;
}

static bool member_selected(int ignore_case)
{
    if (args.process_all_members)
        return true;
    bool included = false;
    for (char **p = args.include_patterns; p && *p; ++p) {
        if (pattern_match(headers.member_name, *p, ignore_case)) {
            included = true;
            break;
        }
    }
    if (!included)
        return false;
    for (char **p = args.exclude_patterns; p && *p; ++p)
        if (pattern_match(headers.member_name, *p, ignore_case))
            return false;
    return true;
}

static void record_member(std::size_t slot, uint32_t size)
{
    SetupFileTable &t = setup_file_table;
    if (slot < t.member_names.size()) {
        t.member_names[slot] = headers.member_name;
        t.member_sizes[slot] = size;
    } else {
        t.member_names.emplace_back(headers.member_name);
        t.member_sizes.push_back(size);
    }
}

// Keeps a string-field result: a warning is remembered, anything above it
// ends the walk (the function then returns false).
static bool keep(int field_status, int &result)
{
    if (field_status == ST_OK)
        return true;
    result = field_status;
    return field_status <= ST_WARN;
}

static int list_walk()
{
    const bool verbose = options.list_level > 1;
    const char *const *header = verbose ? VERBOSE_HEADER : SHORT_HEADER;
    int result = ST_OK;
    unsigned members = 0;
    uint64_t total_uncompressed = 0;
    uint64_t total_compressed = 0;
    std::size_t slot = 0;

    if (options.quiet_level < 2) {
        if (options.keep_case)
            out_printf("%s\n%s\n", header[0], header[1]);
        else
            out_printf("%s (\"^\" ==> case\n%s   conversion)\n", header[0], header[1]);
    }

    const CentralEntry &c = archive.central;
    for (unsigned j = 0; j < archive.end.entries_total; ++j) {
        unsigned char signature[4] = {};
        if (read_block(signature, 4) <= 0)
            return ST_EARLY_EOF;
        if (std::memcmp(signature, central_header_signature, 4) != 0) {
            err_printf("error:  expected central file header signature not found (file #%u).\n", j);
            err_printf("%s", transfer_hint);
            return ST_BADERR;
        }
        int status = process_central_entry();
        if (status != ST_OK)
            return status;
        if (!keep(handle_string_field(c.name_length, STRING_FILENAME), result))
            return result;
        headers.extra_field_copy.reset();
        headers.extra_field_length = 0;
        if (!keep(handle_string_field(c.extra_length, STRING_EXTRA), result))
            return result;
        take_utf8_name(c.flags);
        const Zip64Fields zip64 = take_zip64_central();

        const MemberInfo &m = *headers.current_member;
        const bool selected = member_selected(m.flags.lowercase_name ? 1 : 0);
        // A member whose Zip64 values are damaged has no sizes to show.
        const int damaged =
            selected && zip64 > ZIP64_TAKEN ? zip64_field_damaged("central") : ST_OK;
        if (!selected || damaged != ST_OK) {
            if (!keep(handle_string_field(c.comment_length, STRING_SKIP), result))
                return result;
            if (damaged > result)
                result = damaged;
            continue;
        }

        const unsigned year = ((c.mod_date >> 9) + 80) % 100;
        const unsigned month = (c.mod_date >> 5) & 15;
        const unsigned day = c.mod_date & 31;
        const unsigned hour = c.mod_time >> 11;
        const unsigned minute = (c.mod_time >> 5) & 63;
        const uint64_t compressed = shown_compressed(c.compressed_size, (c.flags & 1) != 0);
        const char case_mark = m.flags.lowercase_name ? '^' : ' ';
        if (verbose) {
            char ratio[16];
            ratio_text(compression_ratio(c.uncompressed_size, compressed), ratio, sizeof ratio);
            out_printf("%7s  %-7s%7s %4s  %02u-%02u-%02u  %02u:%02u  %08lx  %c",
                       size_text(c.uncompressed_size), method_text(c.method, c.flags),
                       size_text(compressed), ratio, month, day, year, hour, minute,
                       static_cast<unsigned long>(c.crc32), case_mark);
        } else {
            out_printf("%7s  %02u-%02u-%02u  %02u:%02u  %c", size_text(c.uncompressed_size), month,
                       day, year, hour, minute, case_mark);
        }
        print_member_name(headers.member_name);
        // The table ends at its first empty name, so a (damaged) entry
        // without a name is not recorded: it would hide every later member
        // from the setup program, and names nothing it could extract.
        if (headers.member_name[0] != '\0')
            record_member(slot++, static_cast<uint32_t>(c.uncompressed_size));

        if (!keep(handle_string_field(c.comment_length,
                                      options.quiet_level == 0 ? STRING_DISPLAY : STRING_SKIP),
                  result))
            return result;
        total_uncompressed += c.uncompressed_size;
        total_compressed += compressed;
        ++members;
    }

    if (options.quiet_level < 2) {
        if (verbose) {
            char ratio[16];
            ratio_text(compression_ratio(total_uncompressed, total_compressed), ratio,
                       sizeof ratio);
            out_printf(" ------          ------  ---                              -------\n"
                       "%7s         %7s %4s                              %-7u\n",
                       size_text(total_uncompressed), size_text(total_compressed), ratio, members);
        } else {
            out_printf(" ------                    -------\n%7s                    %-7u\n",
                       size_text(total_uncompressed), members);
        }
        setup_file_table.total_size = static_cast<uint32_t>(total_uncompressed);
    }

    unsigned char signature[4] = {};
    if (read_block(signature, 4) <= 0)
        return ST_EARLY_EOF;
    if (!directory_end_signature(signature)) {
        err_printf("\nnote:  didn't find end-of-central-dir signature at end of central dir.\n");
        result = ST_WARN;
    }
    return result;
}

int list_members()
{
    MemberInfo own = {};
    MemberInfo *const saved = headers.current_member;
    headers.current_member = &own;
    const int result = list_walk();
    headers.current_member = saved;
    return result;
}

std::size_t setup_file_count()
{
    const SetupFileTable &t = setup_file_table;
    std::size_t n = 0;
    while (n < t.member_names.size() && !t.member_names[n].empty())
        ++n;
    return n;
}
