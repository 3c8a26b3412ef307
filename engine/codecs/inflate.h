// Inflate (method 8): stored, fixed-code and dynamic-code blocks of the
// Deflate format, decoded into the 32 KiB history window, which is handed
// to write_output_block each time it fills and once at the end.
//
// Owns InflateState.  Member extraction calls inflate_member once per
// deflated member; the archive loop calls release_fixed_tables when it ends.
#pragma once

#include <cstdint>

#include "decode_table.h"

constexpr unsigned LITERAL_LENGTH_CODES = 288;
constexpr unsigned DISTANCE_CODES = 32;

struct InflateState {
    // Bit state of the current member: the next stream bit is bit 0 of
    // the buffer, which holds inflate_bit_count valid bits (up to 63).
    uint64_t inflate_bit_buffer;
    unsigned inflate_bit_count;
    unsigned inflate_window_pos;  // 0..32768 in output.history_window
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
};
extern InflateState inflate;

// First-level widths requested for the tables of dynamic blocks.
constexpr int dynamic_literal_bits = 9;
constexpr int dynamic_distance_bits = 6;

// Statuses of inflate_member.
enum : int {
    INFLATE_OK = 0,
    INFLATE_BAD_DATA = 1,  // invalid or truncated data, incomplete codes
    INFLATE_BAD_CODE = 2,  // block type 3, over-subscribed code lengths
    INFLATE_NO_MEMORY = 3,
};

int inflate_member();
int release_fixed_tables();
