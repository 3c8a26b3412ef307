// The circular output window of explode and unreduce.  Bytes go in at
// position; a full window is handed to write_output_block and refilled from
// its start; a copy takes length bytes from distance bytes back.  Until the
// first flush the window holds only this member's bytes, so a source at or
// after the position lies before the member's first byte and reads as
// zeros: first_pass stands in for clearing the window.
#pragma once

#include <cstdint>
#include <cstring>

#include "../extract/output.h"

// Copies a match of length bytes from distance bytes behind to, forward, as
// a byte-by-byte copy would: in STEP-byte steps when the distance is at
// least STEP (every step then reads bytes already in place, so overlapping
// matches repeat their pattern), in 8-byte steps when it is at least 8, one
// fill for a distance of 1, else byte by byte.  Entry assumptions: the
// source lies behind to in the same buffer, and the up to STEP - 1 bytes
// past the match may be stored (the caller rewrites them before anything
// reads or flushes them).
template <uint32_t STEP>
inline void copy_match_overshooting(unsigned char *to, uint32_t distance, uint32_t length)
{
    static_assert(STEP == 8 || STEP == 16, "steps of 8 or 16 bytes");
    const unsigned char *from = to - distance;
    if (STEP > 8 && distance >= STEP) {
        uint32_t i = 0;
        do {
            std::memcpy(to + i, from + i, STEP);
            i += STEP;
        } while (i < length);
    } else if (distance >= 8) {
        for (uint32_t i = 0; i < length; i += 8)
            std::memcpy(to + i, from + i, 8);
    } else if (distance == 1) {
        std::memset(to, from[0], length);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
}

template <uint32_t SIZE> struct SlidingWindow {
    static_assert((SIZE & (SIZE - 1)) == 0, "the window size is a power of two");
    static_assert(SIZE <= HISTORY_WINDOW_SIZE, "the window lies in history_window");
    static constexpr uint32_t MASK = SIZE - 1;

    unsigned char *base;
    uint32_t position;
    bool first_pass;

    void flush_full()
    {
        write_output_block(base, SIZE, 0);
        first_pass = false;
        position = 0;
    }

    // The bytes of the last, partial window.
    void flush_rest() { write_output_block(base, position, 0); }

    void put(unsigned char byte)
    {
        base[position++] = byte;
        if (position == SIZE)
            flush_full();
    }

    // Chunked copy for every case: the source wraps, the copy crosses the
    // window's end, or the source lies before the member's first byte.
    void copy_careful(uint32_t distance, uint32_t length)
    {
        uint32_t source = position - distance;
        while (length > 0) {
            source &= MASK;
            uint32_t chunk = SIZE - (source > position ? source : position);
            if (chunk > length)
                chunk = length;
            unsigned char *to = base + position;
            const unsigned char *from = base + source;
            if (first_pass && position <= source) {
                std::memset(to, 0, chunk);
            } else if (position - source >= chunk) {
                std::memcpy(to, from, chunk);
            } else {
                // Overlapping: each byte may be one this copy just stored.
                for (uint32_t i = 0; i < chunk; ++i)
                    to[i] = from[i];
            }
            position += chunk;
            source += chunk;
            length -= chunk;
            if (position == SIZE)
                flush_full();
        }
    }

    // A match whose source lies behind the position in the same pass and
    // which ends at least 8 bytes before the window's end is copied in
    // 8-byte steps: with a distance of 8 or more every step reads bytes
    // already in place, so overlapping matches repeat their pattern as a
    // byte-by-byte copy would.  The up to 7 bytes stored past the match are
    // rewritten before anything reads or flushes them.
    void copy(uint32_t distance, uint32_t length)
    {
        if (distance > position || position + length > SIZE - 8) {
            copy_careful(distance, length);
            return;
        }
        copy_match_overshooting<8>(base + position, distance, length);
        position += length;
    }
};
