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
};

struct MemberInfo {
    int32_t local_header_offset;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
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
};
extern HeaderState headers;

enum : int {
    STRING_SKIP = 0,
    STRING_DISPLAY = 1,
    STRING_FILENAME = 2,
    STRING_EXTRA = 3,
};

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
const char *shown_name(const char *name);
// Writes the shown form of one byte of a name into out; its length (1 to 4).
std::size_t escape_name_byte(unsigned char c, char out[4]);
