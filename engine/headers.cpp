// Member headers and string fields.  read_central_entry() and
// read_local_header() fill the current CentralEntry and LocalHeader from the
// bytes after their signatures; process_central_entry() also classifies the
// member (case-blind name, volume label).  handle_string_field() reads,
// shows or skips one variable-length field: a name, an extra field, a
// comment.
//
// Owns HeaderState (headers): current_member, member_name and the extra
// field copy.  Called by the listing, the extraction driver, the archive
// loop (archive comment) and the report mode.
#include "headers.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "archive.h"
#include "extract/crc32.h"
#include "input.h"

// The record current_member refers to at program start, before any unit
// points it at one of its own.
static MemberInfo initial_member;
// The values are positional, so they must follow the field order of HeaderState. current_member
// starts at a real record because the functions below dereference it without a null test.
HeaderState headers = {&initial_member, {}, nullptr, 0, {}, 0, false, false, {}};

// The last field, local_header_offset, is four bytes at 38, which ends the block at 42; in the
// local header, extra_length at 24 ends it at 26.
constexpr std::size_t CENTRAL_FIXED_SIZE = 42; // after the 4-byte signature
constexpr std::size_t LOCAL_FIXED_SIZE = 26;
constexpr unsigned NAME_LIMIT = MEMBER_NAME_SIZE - 1;
constexpr int HOST_LIMIT = 12;
static_assert(NAME_LIMIT == 260, "member names hold 260 characters");

int read_central_entry()
{
    unsigned char b[CENTRAL_FIXED_SIZE] = {};
    if (read_block(b, CENTRAL_FIXED_SIZE) < static_cast<int>(CENTRAL_FIXED_SIZE))
        return ST_EARLY_EOF;
    CentralEntry &c = archive.central;
    c.version_made_by = b[0];
    c.host_made_by = b[1];
    c.version_needed = b[2];
    c.host_needed = b[3];
    c.flags = read_u16_le(b + 4);
    c.method = read_u16_le(b + 6);
    c.mod_time = read_u16_le(b + 8);
    c.mod_date = read_u16_le(b + 10);
    c.crc32 = read_u32_le(b + 12);
    c.compressed_size = read_u32_le(b + 16);
    c.uncompressed_size = read_u32_le(b + 20);
    c.name_length = read_u16_le(b + 24);
    c.extra_length = read_u16_le(b + 26);
    c.comment_length = read_u16_le(b + 28);
    c.disk_start = read_u16_le(b + 30);
    c.internal_attributes = read_u16_le(b + 32);
    c.external_attributes = read_u32_le(b + 34);
    c.local_header_offset = read_u32_le(b + 38);
    c.zip64 = false;
    archive.central_raw = {read_u32_le(b + 16), read_u32_le(b + 20), read_u32_le(b + 38),
                           c.disk_start};
    return ST_OK;
}

// current_member must point at the member's own record before the call, since the classification
// is written through it. Only the host and two flags are stored; sizes, CRC-32 and offset stay in
// archive.central.
int process_central_entry()
{
    int status = read_central_entry();
    if (status != ST_OK)
        return status;
    MemberInfo &m = *headers.current_member;
    const int host = static_cast<int>(archive.central.host_made_by);
    // Host numbers of 12 and above share the value 12: 3 stays 3, 200 becomes 12.
    m.host_system = host < HOST_LIMIT ? host : HOST_LIMIT;
    // Names from these systems are case-blind: folded to lower case when
    // read and matched without regard to case.
    const int h = m.host_system;
    m.flags.lowercase_name =
        !options.keep_case && (h == 0 || h == 4 || h == 5 || h == 9 || h == 10);
    // Bit 0x08 counts as a label mark only for these hosts. This test has to come after the case
    // rule, because a label keeps its letters as stored and so overrides lowercase_name.
    if ((archive.central.external_attributes & 0x08) && (h == 0 || h == 5 || h == 6 || h == 11)) {
        m.flags.volume_label = true;
        m.flags.lowercase_name = false;
    } else {
        // Cleared explicitly, so a record used for an earlier label does not pass the flag on.
        m.flags.volume_label = false;
    }
    return ST_OK;
}

int read_local_header()
{
    unsigned char b[LOCAL_FIXED_SIZE] = {};
    if (read_block(b, LOCAL_FIXED_SIZE) < static_cast<int>(LOCAL_FIXED_SIZE))
        return ST_EARLY_EOF;
    LocalHeader &l = archive.local;
    l.version_needed = b[0];
    l.host_needed = b[1];
    l.flags = read_u16_le(b + 2);
    l.method = read_u16_le(b + 4);
    l.mod_time = read_u16_le(b + 6);
    l.mod_date = read_u16_le(b + 8);
    l.crc32 = read_u32_le(b + 10);
    l.compressed_size = read_u32_le(b + 14);
    l.uncompressed_size = read_u32_le(b + 18);
    l.name_length = read_u16_le(b + 22);
    l.extra_length = read_u16_le(b + 24);
    set_compressed_size(static_cast<int64_t>(l.compressed_size));
    if (l.flags & 0x08) {
        // Sizes and CRC-32 follow the data (4 or, with Zip64, 8 bytes each):
        // the central directory's count.
        l.crc32 = headers.current_member->crc32;
        l.compressed_size = headers.current_member->compressed_size;
        l.uncompressed_size = headers.current_member->uncompressed_size;
        set_compressed_size(static_cast<int64_t>(l.compressed_size));
    }
    return ST_OK;
}

const unsigned char *find_extra_block(const unsigned char *extra, std::size_t count, unsigned tag,
                                      std::size_t *size)
{
    while (extra != nullptr && count >= 4) {
        const std::size_t length = read_u16_le(extra + 2);
        if (length > count - 4)
            return nullptr;
        if (read_u16_le(extra) == tag) {
            *size = length;
            return extra + 4;
        }
        extra += 4 + length;
        count -= 4 + length;
    }
    return nullptr;
}

constexpr unsigned ZIP64_EXTRA_TAG = 0x0001;
constexpr uint32_t ZIP64_ASKED = 0xFFFFFFFFu;
constexpr uint64_t ZIP64_VALUE_LIMIT = static_cast<uint64_t>(INT64_MAX);
constexpr unsigned ZIP64_VERSION = 45;

// Takes the values asked for (asked[i]) in order from the field's data;
// fixed_layout: each value at its own place (8 bytes each), present or not.
static Zip64Fields take_zip64_values(const bool *asked, uint64_t **targets, int count,
                                     unsigned version_needed, bool fixed_layout)
{
    int wanted = 0;
    for (int i = 0; i < count; ++i)
        wanted += asked[i] ? 1 : 0;
    if (wanted == 0)
        return ZIP64_NONE;
    std::size_t size = 0;
    const unsigned char *data = find_extra_block(
        headers.extra_field_copy.get(), headers.extra_field_length, ZIP64_EXTRA_TAG, &size);
    if (data == nullptr)
        return version_needed < ZIP64_VERSION ? ZIP64_NONE : ZIP64_SHORT;
    uint64_t values[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        // The disk number (the fourth value) is 4 bytes, the rest 8.
        const std::size_t width = i == 3 ? 4 : 8;
        if (fixed_layout)
            at = static_cast<std::size_t>(i) * 8;
        if (!asked[i])
            continue;
        if (size < at + width)
            return ZIP64_SHORT;
        values[i] = width == 8 ? read_u64_le(data + at) : read_u32_le(data + at);
        if (values[i] > ZIP64_VALUE_LIMIT)
            return ZIP64_RANGE;
        at += width;
    }
    for (int i = 0; i < count; ++i)
        if (asked[i])
            *targets[i] = values[i];
    return ZIP64_TAKEN;
}

Zip64Fields take_zip64_central()
{
    CentralEntry &c = archive.central;
    uint64_t disk = c.disk_start;
    const bool asked[4] = {c.uncompressed_size == ZIP64_ASKED, c.compressed_size == ZIP64_ASKED,
                           c.local_header_offset == ZIP64_ASKED, c.disk_start == 0xFFFFu};
    uint64_t *targets[4] = {&c.uncompressed_size, &c.compressed_size, &c.local_header_offset,
                            &disk};
    const Zip64Fields result = take_zip64_values(asked, targets, 4, c.version_needed, false);
    c.disk_start = static_cast<uint32_t>(disk);
    c.zip64 = result == ZIP64_TAKEN;
    return result;
}

Zip64Fields take_zip64_local()
{
    LocalHeader &l = archive.local;
    const bool asked[2] = {l.uncompressed_size == ZIP64_ASKED, l.compressed_size == ZIP64_ASKED};
    uint64_t *targets[2] = {&l.uncompressed_size, &l.compressed_size};
    // A local header's field holds both sizes whenever it has room for
    // them, even where only one of its own fields asks.
    std::size_t size = 0;
    const bool both = find_extra_block(headers.extra_field_copy.get(), headers.extra_field_length,
                                       ZIP64_EXTRA_TAG, &size) != nullptr &&
                      size >= 16;
    return take_zip64_values(asked, targets, 2, l.version_needed, both);
}

int zip64_field_damaged(const char *where)
{
    err_printf("%s:  bad Zip64 extra field (%s header)\n", shown_name(headers.member_name), where);
    return ST_BADERR;
}

// Moves the read position forward by length bytes, whatever the offset
// correction is.
static int skip_field(unsigned length)
{
    const int64_t here = static_cast<int64_t>(input.buffer_block_offset) +
                         (input.buffer_cursor - buffers.input_buffer.get());
    return seek_archive(here - input.offset_correction + length);
}

// Prints a comment: carriage returns are dropped (the byte after each is
// kept), an ESC shows as "^[", and a zero byte ends the chunk's text.
static int display_field(unsigned length)
{
    // The output buffer serves as scratch space here, so whatever it held before the call is
    // overwritten.
    unsigned char *text = buffers.output_buffer.get();
    while (length > 0) {
        const unsigned want =
            length < OUTPUT_DATA_SIZE ? length : static_cast<unsigned>(OUTPUT_DATA_SIZE);
        const int got = read_block(text, want);
        // A chunk cut short by the end of the file is still printed; the next round then reads
        // nothing and reports the early end.
        if (got <= 0)
            return ST_EARLY_EOF;
        length -= static_cast<unsigned>(got);

        // Compacts in place: kept never passes i, so no byte is overwritten before it has been
        // looked at.
        std::size_t kept = 0;
        for (int i = 0; i < got; ++i) {
            if (text[i] == '\r') {
                // When the carriage return is the chunk's last byte there is no next byte to copy,
                // and the first byte of the following chunk is examined like any other.
                if (++i >= got)
                    break;
            }
            text[kept++] = text[i];
        }
        text[kept] = '\0';

        // Runs between ESC bytes go out in one write each.
        std::size_t start = 0;
        std::size_t i = 0;
        for (; i < kept && text[i] != '\0'; ++i) {
            if (text[i] == 0x1B) {
                std::fwrite(text + start, 1, i - start, streams.out);
                std::fputs("^[", streams.out);
                start = i + 1;
            }
        }
        // Writes the run after the last ESC; if the text ended with an ESC, start equals i and
        // nothing is written.
        std::fwrite(text + start, 1, i - start, streams.out);
    }
    out_printf("\n");
    return ST_OK;
}

static int read_name_field(unsigned length)
{
    int status = ST_OK;
    unsigned excess = 0;
    // Recorded for take_utf8_name, which runs later and cannot tell from the cut name that bytes
    // are missing.
    headers.name_truncated = length > NAME_LIMIT;
    if (length > NAME_LIMIT) {
        err_printf("warning:  filename too long--truncating.\n");
        // A length of 300 gives an excess of 40 and reads 260 bytes, so the terminating zero below
        // lands at index 260 at most, the last one of member_name.
        excess = length - NAME_LIMIT;
        length = NAME_LIMIT;
        status = ST_WARN;
    }
    char *name = headers.member_name;
    const int got = read_block(reinterpret_cast<unsigned char *>(name), length);
    if (got <= 0) {
        name[0] = '\0';
        return ST_EARLY_EOF;
    }
    name[got] = '\0';
    headers.name_is_utf8 = false;
    // Kept before folding because the CRC-32 in a Unicode path field covers the header's bytes as
    // stored, and lower-cased letters would not match it.
    headers.raw_name.assign(name, static_cast<std::size_t>(got));

    const MemberInfo &m = *headers.current_member;
    if (m.flags.lowercase_name) {
        for (char *c = name; *c; ++c) {
            const unsigned char u = static_cast<unsigned char>(*c);
            if (std::isupper(u))
                *c = static_cast<char>(std::tolower(u));
        }
    }
    // An 8.3-style label VOLUMENA.ME1 is the 11-character label VOLUMENAME1.
    if (m.flags.volume_label && got > 8 && name[8] == '.')
        std::memmove(name + 8, name + 9, static_cast<std::size_t>(got) - 8);

    // The cut part must still be passed over, or the next field would be read from the middle of
    // the name. A failed skip outranks the truncation warning.
    if (excess) {
        err_printf("[ %s ]\n", shown_name(name));
        int skipped = skip_field(excess);
        return skipped != ST_OK ? skipped : status;
    }
    return status;
}

static int read_extra_field(unsigned length)
{
    // The old copy is released and its length zeroed first, so a failed allocation leaves a null
    // pointer with length 0. The new buffer is zero-filled, so a short read leaves zeros behind
    // the bytes that arrived.
    headers.extra_field_copy.reset();
    headers.extra_field_length = 0;
    headers.extra_field_copy.reset(new (std::nothrow) unsigned char[length]());
    if (headers.extra_field_copy) {
        headers.extra_field_length = length;
        return read_block(headers.extra_field_copy.get(), length) > 0 ? ST_OK : ST_EARLY_EOF;
    }
    err_printf("warning:  extra field too long (%d).  Ignoring...\n", static_cast<int>(length));
    // Without a buffer the field is still skipped, so the read position reaches whatever follows
    // it.
    return skip_field(length);
}

int handle_string_field(unsigned length, int mode)
{
    // An empty name field gives an empty name, not the previous member's:
    // nothing of an earlier name (its raw bytes, whether it was cut) stays.
    if (length == 0 && mode == STRING_FILENAME) {
        headers.member_name[0] = '\0';
        headers.raw_name.clear();
        headers.name_truncated = false;
        headers.name_is_utf8 = false;
    }
    if (length == 0)
        return ST_OK;
    switch (mode) {
    case STRING_SKIP:
        return skip_field(length);
    case STRING_DISPLAY:
        return display_field(length);
    case STRING_FILENAME:
        return read_name_field(length);
    case STRING_EXTRA:
        return read_extra_field(length);
    default:
        return ST_OK;
    }
}

// No terminating zero is written, so callers must use the returned length. 0x9B becomes M, -, ^,
// [, the longest form, since a C1 byte less 0x80 always falls in the range that gets a caret; 0x41
// stays one byte.
std::size_t escape_name_byte(unsigned char c, char out[4])
{
    std::size_t n = 0;
    if (c >= 0x80 && c <= 0x9F) {
        // C1 control codes, which some terminals obey like ESC sequences.
        out[n++] = 'M';
        out[n++] = '-';
        c = static_cast<unsigned char>(c - 0x80);
    }
    if (c < 0x20 || c == 0x7F) {
        out[n++] = '^';
        // DEL needs its own case because 0x7F plus 0x40 would give 0xBF, which is no ASCII
        // character.
        out[n++] = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    } else {
        out[n++] = static_cast<char>(c);
    }
    return n;
}

// Must accept exactly the bytes that escape_name_byte alters, since shown_name uses it to decide
// whether a name can be returned uncopied.
static bool is_name_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

std::size_t utf8_sequence(const unsigned char *text, std::size_t count, uint32_t *code)
{
    if (count == 0)
        return 0;
    const unsigned char c = text[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    std::size_t length;
    uint32_t value;
    uint32_t least;
    // C0 and C1 are left out because they could start only overlong forms, and the last range
    // stops at F4 because F5 and above would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1Fu;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0Fu;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    // Tested before the loop, so continuation bytes beyond count are never read. For the bytes E2
    // 82 AC the loop builds 0x2, 0x82 and then 0x20AC.
    if (count < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (text[i] & 0x3Fu);
    }
    // The first byte alone does not rule out every bad form: E0 80 80 decodes to 0, below the
    // least value 0x800 for three bytes. *code is written only on success.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

// An empty text counts as valid, and so does a zero byte, which is why take_utf8_name looks for
// zeros separately.
bool is_valid_utf8(const unsigned char *text, std::size_t count)
{
    while (count > 0) {
        uint32_t code;
        const std::size_t n = utf8_sequence(text, count, &code);
        if (n == 0)
            return false;
        text += n;
        count -= n;
    }
    return true;
}

static void fold_case(char *name)
{
    for (char *c = name; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        // Bytes from 0x80 up belong to multi-byte sequences; changing one of them under some
        // locale would break the UTF-8 just checked.
        if (u < 0x80 && std::isupper(u))
            *c = static_cast<char>(std::tolower(u));
    }
}

constexpr unsigned UNICODE_PATH_TAG = 0x7075;

void take_utf8_name(unsigned flags, bool use_extra_field)
{
    headers.name_is_utf8 = false;
    if (headers.name_truncated)
        return;
    const unsigned char *extra = use_extra_field ? headers.extra_field_copy.get() : nullptr;
    std::size_t left = extra != nullptr ? headers.extra_field_length : 0;
    // Each record is a two-byte tag, a two-byte size that excludes these four bytes, and the data.
    // A size larger than what is left ends the walk, and bit 11 then decides.
    while (left >= 4) {
        const unsigned tag = read_u16_le(extra);
        const std::size_t size = read_u16_le(extra + 2);
        if (size > left - 4)
            break;
        const unsigned char *data = extra + 4;
        // Five bytes, the version and the CRC-32, precede the name, so a size above 5 means at
        // least one byte of name.
        if (tag == UNICODE_PATH_TAG && size > 5 && data[0] == 1) {
            const std::string &raw = headers.raw_name;
            const uint32_t crc = ~update_crc32(
                0xFFFFFFFFu, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
            const unsigned char *text = data + 5;
            const std::size_t length = size - 5;
            // The length test keeps the copy and its zero inside member_name. A record that fails
            // any of these tests is passed over and the walk goes on.
            if (crc == read_u32_le(data + 1) && length <= NAME_LIMIT &&
                std::memchr(text, 0, length) == nullptr && is_valid_utf8(text, length)) {
                std::memcpy(headers.member_name, text, length);
                headers.member_name[length] = '\0';
                if (headers.current_member->flags.lowercase_name)
                    fold_case(headers.member_name);
                headers.name_is_utf8 = true;
                return;
            }
        }
        extra += 4 + size;
        left -= 4 + size;
    }
    if ((flags & 0x800) != 0) {
        const char *name = headers.member_name;
        headers.name_is_utf8 =
            is_valid_utf8(reinterpret_cast<const unsigned char *>(name), std::strlen(name));
    }
}

// The result may be name itself or one of the two shared buffers, so a caller that needs the text
// for longer must copy it.
const char *shown_name(const char *name)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
    if (headers.name_is_utf8) {
        std::string &out = headers.shown_names[headers.next_shown];
        headers.next_shown ^= 1;
        out.clear();
        char piece[4];
        std::size_t left = std::strlen(name);
        while (left > 0) {
            uint32_t code = 0;
            const std::size_t n = utf8_sequence(p, left, &code);
            // The code point is tested, not the bytes: U+009B is stored as C2 9B and shows as
            // M-^[, while a 9B inside another character's sequence goes out untouched.
            if (n > 1 && code >= 0x80 && code <= 0x9F) {
                out.append(piece, escape_name_byte(static_cast<unsigned char>(code), piece));
            } else if (n > 1) {
                out.append(reinterpret_cast<const char *>(p), n);
            } else {
                out.append(piece, escape_name_byte(*p, piece));
            }
            // A byte that starts no valid sequence gives n of 0; stepping by one keeps the loop
            // moving and lets it pick up the next valid sequence.
            const std::size_t step = n > 1 ? n : 1;
            p += step;
            left -= step;
        }
        return out.c_str();
    }
    while (*p != '\0' && !is_name_control(*p))
        ++p;
    if (*p == '\0')
        return name;
    // Two buffers in turn, so that one message can show two names.
    std::string &out = headers.shown_names[headers.next_shown];
    headers.next_shown ^= 1;
    out.clear();
    char piece[4];
    for (p = reinterpret_cast<const unsigned char *>(name); *p != '\0'; ++p)
        out.append(piece, escape_name_byte(*p, piece));
    return out.c_str();
}
