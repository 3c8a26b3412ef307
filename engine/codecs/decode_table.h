// Multi-level Huffman decoding tables, built from a list of code lengths.
// Explode builds its Shannon-Fano tables with them and decodes through
// them.  Inflate builds only the tables of the fixed codes with them, kept
// as the engine run's fixed-code cache (their build decides whether a
// fixed block can be decoded); it looks every code up in packed tables of
// its own (InflateEntry in inflate.h).
//
// A table is a chain of blocks.  A block of width j holds 2^j entries and is
// preceded by one header entry whose sub_table points at the first entry of
// the block created after it (null in the last block).  The handle of a
// table is the first entry of its first-level block.  Owns DecodeTableState
// (the sort area of the builder).
#pragma once

#include <cstdint>

// One entry of a decoding table.
//   kind 0..13   a length or distance symbol: base_value, then kind extra bits
//   kind 15      end of block
//   kind 16      a literal byte in base_value
//   kind 17..    a link: the lookup goes on in sub_table, kind - 16 bits wide
//   kind 99      an invalid code (a pattern no symbol owns)
// used_bits is the number of bits the lookup consumes; for a link it is the
// width of the table holding the link.
struct DecodeEntry {
    uint8_t kind;
    uint8_t used_bits;
    union {
        uint16_t base_value;
        DecodeEntry *sub_table;
    };
};

enum : uint8_t {
    KIND_END_OF_BLOCK = 15,
    KIND_LITERAL = 16,
    KIND_INVALID = 99,
};

// True when the entry sends the lookup on into a sub-table.
inline bool is_link(const DecodeEntry &e)
{
    return e.kind > KIND_LITERAL && e.kind != KIND_INVALID;
}

constexpr unsigned MAX_CODE_LENGTH = 16;
constexpr unsigned MAX_TABLE_SYMBOLS = 288;

// bit_masks[n] = 2^n - 1.  Entries past 16 exist because a table level can
// come out one bit wider than its longest code (a first level of 16-bit
// codes that do not fill it gets 17 bits).
constexpr uint32_t make_bit_mask(unsigned n)
{
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}
constexpr uint32_t bit_masks[33] = {
    make_bit_mask(0),  make_bit_mask(1),  make_bit_mask(2),  make_bit_mask(3),  make_bit_mask(4),
    make_bit_mask(5),  make_bit_mask(6),  make_bit_mask(7),  make_bit_mask(8),  make_bit_mask(9),
    make_bit_mask(10), make_bit_mask(11), make_bit_mask(12), make_bit_mask(13), make_bit_mask(14),
    make_bit_mask(15), make_bit_mask(16), make_bit_mask(17), make_bit_mask(18), make_bit_mask(19),
    make_bit_mask(20), make_bit_mask(21), make_bit_mask(22), make_bit_mask(23), make_bit_mask(24),
    make_bit_mask(25), make_bit_mask(26), make_bit_mask(27), make_bit_mask(28), make_bit_mask(29),
    make_bit_mask(30), make_bit_mask(31), make_bit_mask(32)};
static_assert(bit_masks[9] == 0x1FF && bit_masks[16] == 0xFFFF, "bit_masks[n] is 2^n - 1");

struct DecodeTableState {
    uint16_t values_by_length[MAX_TABLE_SYMBOLS]; // used symbols sorted by length
};
extern DecodeTableState decode_tables;

// Statuses of build_decode_table.
enum : int {
    TABLE_OK = 0,
    TABLE_INCOMPLETE = 1,     // some patterns of the longest length are unowned
    TABLE_OVERSUBSCRIBED = 2, // the lengths do not form a prefix code
    TABLE_NO_MEMORY = 3,
};

// The patterns left unowned at the longest length by a code with
// length_count[l] codes of each length l from shortest to longest (both
// used), or -1 when the lengths are over-subscribed (more codes than
// patterns).  Both table builders check their lengths with it.
inline int32_t spare_patterns(const unsigned *length_count, unsigned shortest, unsigned longest)
{
    int32_t free_patterns = 1 << shortest;
    for (unsigned length = shortest; length < longest; ++length) {
        free_patterns -= static_cast<int32_t>(length_count[length]);
        if (free_patterns < 0)
            return -1;
        free_patterns *= 2;
    }
    free_patterns -= static_cast<int32_t>(length_count[longest]);
    return free_patterns < 0 ? -1 : free_patterns;
}

// Builds the decoding table of count code lengths (0 = no code, else 1..16,
// count at most 288).  Symbols below simple_count become literals (below
// 256) or end-of-block entries, with the symbol as base_value; symbol s from
// simple_count on takes base_value from bases[s - simple_count] and kind
// from the low byte of extras[s - simple_count].  *lookup_bits holds the
// requested first-level width on entry and the width used on return.
// *table_out is null (and *lookup_bits 0) when every length is 0.  On
// statuses 0 and 1 the caller owns the table; on 2 and 3 nothing remains.
int build_decode_table(const uint8_t *lengths, unsigned count, unsigned simple_count,
                       const uint16_t *bases, const uint16_t *extras, DecodeEntry **table_out,
                       int *lookup_bits);

// Releases every block of a table; a null handle does nothing.  Returns 0.
int release_decode_table(DecodeEntry *handle);
