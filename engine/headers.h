// Member headers and string fields: reading central and local headers,
// classifying members (case-blind names, volume labels), and reading,
// showing or skipping the variable-length fields that follow headers.
//
// Owns HeaderState (current_member, member_name, extra_field_copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine.h"

struct MemberFlags {
    bool encrypted;
    bool text_member;
    bool convert_text;
    bool lowercase_name;
    bool volume_label;
    bool utf8_name; // the central header gave a UTF-8 name: utf8_name below
};

struct MemberInfo {
    int64_t local_header_offset;
    uint64_t compressed_size;
    uint64_t uncompressed_size;
    uint32_t crc32;
    int32_t host_system;
    uint32_t file_attributes;
    uint32_t unix_mode; // permission bits of a member made on Unix, or 0
    MemberFlags flags;
    // WinZip AES (method 99, extra field 9901): the key strength 1 to 3, or
    // 0 for a member without it; the vendor version (1 AE-1, 2 AE-2) and
    // the method of the data inside.
    unsigned aes_strength;
    unsigned aes_version;
    unsigned aes_method;
    // The member's UTF-8 name from its central header (general purpose bit
    // 11, or the Unicode path extra field), which extraction writes in
    // place of the local header's name, so that the written name is the
    // listed one.
    std::string utf8_name;
};

// member_name holds 260 characters and the terminating zero.
constexpr std::size_t MEMBER_NAME_SIZE = 261;

struct HeaderState {
    MemberInfo *current_member;
    char member_name[MEMBER_NAME_SIZE];
    std::unique_ptr<unsigned char[]> extra_field_copy;
    unsigned extra_field_length;
    std::string shown_names[2]; // see shown_name()
    int next_shown;
    bool name_truncated; // the last name read was longer than member_name
    // member_name is a UTF-8 name (see take_utf8_name); reset by every
    // name read.
    bool name_is_utf8;
    std::string raw_name; // the last name field as read, before case folding
};
extern HeaderState headers;

enum : int {
    STRING_SKIP = 0,
    STRING_DISPLAY = 1,
    STRING_FILENAME = 2,
    STRING_EXTRA = 3,
};

// The Zip64 extended information extra field (0001 hexadecimal) of the
// header just read, whose extra field is in headers.extra_field_copy.  It
// holds, in this order, the uncompressed size, the compressed size, the
// local header's offset and the disk number, each one present only where
// the header's own field holds 0xFFFFFFFF (0xFFFF for the disk); a local
// header holds the sizes only (both of them when the field has room for
// both).  Each value present replaces the header's 32-bit one in
// archive.central or archive.local.
//
// ZIP64_NONE: the header asks for no value (or holds 0xFFFFFFFF without a
// field, and asks for a version before 4.5, where that is the value
// itself); ZIP64_TAKEN: every value asked for was taken; otherwise the
// field is damaged (ZIP64_SHORT: missing or cut short, ZIP64_RANGE: a
// value past the 63-bit offsets) and nothing is replaced.
enum Zip64Fields : int { ZIP64_NONE = 0, ZIP64_TAKEN = 1, ZIP64_SHORT = 2, ZIP64_RANGE = 3 };
Zip64Fields take_zip64_central();
Zip64Fields take_zip64_local();
// Prints the message about a damaged Zip64 field of the current member;
// where is "central" or "local".  Returns ST_BADERR.
int zip64_field_damaged(const char *where);
// Finds the data of the extra field block with this tag in the count bytes
// at extra: its size in *size, or nullptr when there is none (a block that
// runs past the end ends the search).
const unsigned char *find_extra_block(const unsigned char *extra, std::size_t count, unsigned tag,
                                      std::size_t *size);

int read_central_entry();
int process_central_entry();
int read_local_header();
int handle_string_field(unsigned length, int mode);

// A member name (or a path made of one) as messages and listings show it:
// the name itself when it holds no control bytes, otherwise a copy in which
// each control byte is escaped, so that a name can never send control
// sequences to the terminal.  A C0 byte shows as '^' and the byte plus 0x40
// (^A, ^[), DEL as ^?, and a C1 byte (80 to 9F hexadecimal) as "M-" and
// the form of the byte less 0x80 (M-^[ for 9B).  The copy lives until the
// next call but one.
//
// While the current name is a UTF-8 name (headers.name_is_utf8), each
// valid UTF-8 sequence of a name goes out as it is, except the C1 control
// characters U+0080 to U+009F, which show as "M-" and the form of the code
// point less 0x80 (U+0085 as M-^E); a byte outside a valid sequence shows
// as above.
const char *shown_name(const char *name);

// After the name and extra field of a header are read: takes the UTF-8
// name of the Unicode path extra field (7075 hexadecimal: version 1, the
// CRC-32 of the header's name, the name) when its CRC-32 matches the name
// as read and it is valid UTF-8 without a zero byte, or keeps the name as
// a UTF-8 name when general purpose bit 11 is set in flags and the name is
// valid UTF-8.  Sets headers.name_is_utf8; any other name stays a classic
// name.  A name cut to member_name's size is never taken as UTF-8.
// The report mode, which reads the extra field after showing the name,
// passes use_extra_field false: bit 11 alone counts there.
void take_utf8_name(unsigned flags, bool use_extra_field = true);
// True when the count bytes are valid UTF-8 (shortest forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(const unsigned char *text, std::size_t count);
// The length of the valid UTF-8 sequence at text (at most count bytes), and
// its code point in *code; 0 when none starts there.
std::size_t utf8_sequence(const unsigned char *text, std::size_t count, uint32_t *code);
// Writes the shown form of one byte of a name into out; its length (1 to 4).
std::size_t escape_name_byte(unsigned char c, char out[4]);
