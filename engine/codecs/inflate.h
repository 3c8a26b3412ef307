// Inflate (method 8): stored, fixed-code and dynamic-code blocks of the
// Deflate format, decoded into a 64 KiB window whose 32 KiB halves are
// handed to write_output_block each time one fills, and the rest once at the
// end.  Deflate64 (method 9), the same format with a 64 KiB window, longer
// lengths and farther distances, is decoded by the same code into a window
// of its own, handed over whole.
//
// Owns InflateState.  Member extraction calls inflate_member once per
// deflated member; the archive loop calls release_fixed_tables when it ends.
#pragma once

#include <cstdint>

#include "bit_refill.h"
#include "decode_table.h"

constexpr unsigned LITERAL_LENGTH_CODES = 288;
constexpr unsigned DISTANCE_CODES = 32;
constexpr unsigned CODE_LENGTH_CODES = 19;

// The bit buffer is a BitWord: as wide as a register of the target, 64 or
// 32 bits (see bit_refill.h).
using InflateBits = BitWord;

// One entry of inflate's lookup tables, packed into 32 bits so that one
// lookup yields everything a symbol needs:
//   bits 0..7    bits the entry consumes: its code bits plus the extra bits
//                of a length or distance (a link: the first level's width)
//   bits 8..11   code bits of the entry (a link: the sub-table's width)
//   bit 12       invalid code (a pattern no symbol owns, or symbols 286,
//                287 and distances 30, 31)
//   bit 13       a link: the lookup goes on in the sub-table at the offset
//                in bits 16..31, indexed by the bits after the first level
//   bit 14       end of block
//   bit 15       a literal byte, or a code-length symbol
//   bits 16..31  the literal or symbol, the length or distance base, or the
//                sub-table's offset
using InflateEntry = uint32_t;

// First-level widths of the tables of dynamic blocks (a table whose
// longest code is shorter gets that code's length), and table sizes: the
// first level plus at most one sub-table per code, each at most as wide as
// the longest code (15 bits) beyond the first level.
constexpr unsigned INFLATE_LITERAL_ROOT = 11;
constexpr unsigned INFLATE_DISTANCE_ROOT = 8;
constexpr unsigned INFLATE_MAX_CODE = 15;
constexpr unsigned INFLATE_LITERAL_ENTRIES =
    (1u << INFLATE_LITERAL_ROOT) +
    LITERAL_LENGTH_CODES * (1u << (INFLATE_MAX_CODE - INFLATE_LITERAL_ROOT));
constexpr unsigned INFLATE_DISTANCE_ENTRIES =
    (1u << INFLATE_DISTANCE_ROOT) +
    DISTANCE_CODES * (1u << (INFLATE_MAX_CODE - INFLATE_DISTANCE_ROOT));

struct InflateTable {
    const InflateEntry *entries; // null: no symbol has a code
    unsigned root_bits;
};

struct InflateState {
    // The processor has BMI2: the fast loop's copy compiled for it runs.
    // Set when the program starts; tests clear it to run the other copy.
    bool use_bmi2;

    // Bit state of the current member: the next stream bit is bit 0 of
    // the buffer, which holds inflate_bit_count valid bits.
    InflateBits inflate_bit_buffer;
    unsigned inflate_bit_count;
    unsigned inflate_window_pos; // 0..65536 in the window of the method
    // Bytes the member's bit reader received as -1 (past the member's
    // compressed bytes or the end of the archive): their bits are 1s that
    // a sound stream never consumes.
    uint32_t bytes_past_end;
    // Set at the member's first full window flush: from then on every
    // window byte is the member's own output, and any distance up to the
    // window size is sound.  Before it, a distance beyond the position
    // reaches before the member's first byte.
    bool window_filled;

    // Tables of the fixed codes, built at the first fixed block of an
    // engine run and kept until release_fixed_tables.
    DecodeEntry *fixed_literal_table;
    int fixed_literal_bits;
    DecodeEntry *fixed_distance_table;
    int fixed_distance_bits;

    uint8_t code_lengths[LITERAL_LENGTH_CODES + DISTANCE_CODES];
    uint8_t fixed_lengths[LITERAL_LENGTH_CODES];

    // The packed tables the decoder reads: those of the fixed codes are
    // built beside the fixed-code tables above and live as long as they do;
    // those of a dynamic block are rebuilt for every block.
    InflateEntry fixed_literal_entries[1u << INFLATE_LITERAL_ROOT];
    InflateEntry fixed_distance_entries[1u << INFLATE_DISTANCE_ROOT];
    InflateEntry literal_entries[INFLATE_LITERAL_ENTRIES];
    InflateEntry distance_entries[INFLATE_DISTANCE_ENTRIES];
    InflateEntry code_length_entries[1u << 7];

    // Deflate64 (method 9): its 64 KiB window, obtained at the first
    // Deflate64 member and kept until release_fixed_tables, and the packed
    // tables of its fixed codes (symbol 285 and distances 30 and 31 are its
    // own), built at its first fixed block.
    unsigned char *deflate64_window;
    bool fixed64_built;
    InflateEntry fixed_literal_entries64[1u << INFLATE_LITERAL_ROOT];
    InflateEntry fixed_distance_entries64[1u << INFLATE_DISTANCE_ROOT];
};
extern InflateState inflate;

// Statuses of inflate_member.
enum : int {
    INFLATE_OK = 0,
    INFLATE_BAD_DATA = 1, // invalid or truncated data, incomplete codes
    INFLATE_BAD_CODE = 2, // block type 3, over-subscribed code lengths
    INFLATE_NO_MEMORY = 3,
};

constexpr unsigned INFLATE64_WINDOW_SIZE = 65536;

// Deflate (method 8) and Deflate64 (method 9) of the current member.
int inflate_member();
int deflate64_member();
int release_fixed_tables();
