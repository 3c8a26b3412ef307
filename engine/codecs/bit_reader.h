// The LSB-first bit reader that unshrink and unreduce share: the process-
// wide BitReader `bits` (reset by extract_member before every member) and
// take_bits.  Bytes come from the member's compressed data through the
// input layer.
//
// Owns `bits`.  Called by unshrink and unreduce.
#pragma once

#include <cstdint>

#include "../input.h"
#include "bit_refill.h"

struct BitReader {
    uint32_t bit_buffer;  // next stream bit at bit 0
    int bit_count;        // valid bits; negative once the data ran out
    bool input_exhausted; // the data ended inside the last code asked for
};
extern BitReader bits;

// Takes n (at most 24) bits that r is known to hold.
KEX_ALWAYS_INLINE unsigned take_held_bits(BitReader &r, unsigned n)
{
    const unsigned value = r.bit_buffer & ((1u << n) - 1);
    r.bit_buffer >>= n;
    r.bit_count -= static_cast<int>(n);
    return value;
}

// Takes the next n (at most 13) bits from reader r.  When fewer than n bits
// are held, the reader fetches bytes of the member until it holds at least
// 25 bits or the data ends.  When the data ends with fewer than n bits
// left, input_exhausted is set: the code asked for cannot be completed, and
// its value (the bits there were, the missing ones read as 0) is not to be
// used.  bit_count then goes negative, which, read as unsigned, stops every
// further fetch.  Whether a refill was due before that depends on how
// early the bytes were fetched; that the bits ran out does not, so every
// reader of the stream, whatever its buffer's width, ends at the same code.
KEX_ALWAYS_INLINE unsigned take_bits_from(BitReader &r, unsigned n)
{
    if (r.bit_count < static_cast<int>(n)) {
        // Fast refill when four bytes of the member lie in the input buffer:
        // the bytes the loop below would fetch one by one (enough to pass
        // 24 bits, at most four) are taken in one go.
        if (r.bit_count >= 0 && input.buffer_count >= 4 && input.compressed_left >= 4) {
            const unsigned char *p = input.buffer_cursor;
            unsigned take = static_cast<unsigned>(24 - r.bit_count) / 8 + 1;
            uint32_t word = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                            (static_cast<uint32_t>(p[2]) << 16) |
                            (static_cast<uint32_t>(p[3]) << 24);
            if (take < 4)
                word &= (1u << (8 * take)) - 1;
            r.bit_buffer |= word << r.bit_count;
            r.bit_count += static_cast<int>(8 * take);
            input.buffer_cursor += take;
            input.buffer_count -= static_cast<int32_t>(take);
            input.compressed_left -= static_cast<int32_t>(take);
            r.input_exhausted = false;
        } else {
            while (static_cast<unsigned>(r.bit_count) <= 24) {
                int byte = read_next_byte();
                if (byte < 0)
                    break;
                r.bit_buffer |= static_cast<uint32_t>(byte) << r.bit_count;
                r.bit_count += 8;
            }
            r.input_exhausted = r.bit_count < static_cast<int>(n);
        }
    }
    unsigned value = take_held_bits(r, n);
    // A negative count only means "no more data": keep it from running
    // towards the end of the int range on long runs past the end.
    if (r.bit_count < -32)
        r.bit_count = -32;
    return value;
}

// A decoder's own view of the input buffer for refill_held: the
// cursor kept in a register rather than in the input layer's memory, where
// every refill would wait for the last one's store.  settle_input writes
// it back; the decoder does so before the careful reader or anything else
// looks at the input, and takes a new view after.
struct HeldInput {
    unsigned char *cursor;
    const unsigned char *end; // the member's data in the buffer ends here
};

inline HeldInput hold_input()
{
    const int32_t available = input_available();
    return HeldInput{input.buffer_cursor, input.buffer_cursor + (available > 0 ? available : 0)};
}

inline void settle_input(const HeldInput &held)
{
    const int32_t taken = static_cast<int32_t>(held.cursor - input.buffer_cursor);
    input.buffer_cursor = held.cursor;
    input.buffer_count -= taken;
    input.compressed_left -= taken;
}

// Brings r to at least 24 bits with refill_without_branch, when r has not
// run out and the four bytes that refill loads lie in the held input;
// false otherwise (take_bits_from then refills carefully, after
// settle_input).
KEX_ALWAYS_INLINE bool refill_held(BitReader &r, HeldInput &held)
{
    if (r.bit_count < 0 || held.end - held.cursor < refill_margin<uint32_t>(1))
        return false;
    unsigned count = static_cast<unsigned>(r.bit_count);
    refill_without_branch(r.bit_buffer, count, held.cursor);
    r.bit_count = static_cast<int>(count);
    return true;
}

// The shared reader on the process-wide bit state.
inline unsigned take_bits(unsigned n)
{
    return take_bits_from(bits, n);
}
