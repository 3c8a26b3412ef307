// Unreduce: decodes methods 2 to 5.  Each byte of an intermediate stream is
// coded against the follower set of the byte before it; a four-state
// machine expands that stream, with 144 as the escape byte, into literals
// and length/distance copies over a 16 KiB window.  The window and the
// follower sets share history_window; decoding runs until the declared
// uncompressed size has been produced (damage shows in the CRC check).
//
// Owns `reduce`.  Called by extract_member; reads through the bit reader it
// shares with unshrink.
#include "unreduce.h"

#include <cstring>

#include "../archive.h"
#include "../extract/output.h"
#include "bit_reader.h"
#include "bit_refill.h"
#include "sliding_window.h"

ReduceState reduce;

#if defined(__GNUC__)
#define KEX_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KEX_LAMBDA_INLINE
#endif

namespace
{

constexpr uint32_t WINDOW_SIZE = 16384;
constexpr std::size_t SLOT_SIZE = 64;
constexpr std::size_t FOLLOWER_OFFSET = WINDOW_SIZE;
static_assert(FOLLOWER_OFFSET + 256 * SLOT_SIZE == HISTORY_WINDOW_SIZE,
              "the window and the 256 follower slots fill history_window");

constexpr unsigned ESCAPE = 144;

// Per factor 1..4 (index 0 unused): the length part of the byte after an
// escape, and where its distance part sits.
constexpr unsigned length_mask[5] = {0, 127, 63, 31, 15};
constexpr unsigned distance_shift[5] = {0, 7, 6, 5, 4};
constexpr unsigned distance_mask[5] = {0, 1, 3, 7, 15};
static_assert(length_mask[1] + 1 == 1u << distance_shift[1] &&
                  length_mask[4] + 1 == 1u << distance_shift[4],
              "the length part is the low bits below the distance part");
static_assert((distance_mask[4] << 8) + 255 + 1 <= WINDOW_SIZE,
              "the longest distance (factor 4: 4096) lies inside the window");

// Bits that select one of N followers: the smallest b >= 1 with 2^b >= N.
constexpr unsigned index_width(unsigned n)
{
    unsigned b = 1;
    while ((1u << b) < n)
        ++b;
    return b;
}

struct WidthTable {
    unsigned char width[64];
};

constexpr WidthTable make_widths()
{
    WidthTable t{};
    for (unsigned n = 0; n < 64; ++n)
        t.width[n] = static_cast<unsigned char>(index_width(n));
    return t;
}

constexpr WidthTable follower_index_bits = make_widths();
static_assert(follower_index_bits.width[1] == 1 && follower_index_bits.width[2] == 1 &&
                  follower_index_bits.width[3] == 2 && follower_index_bits.width[33] == 6 &&
                  follower_index_bits.width[63] == 6,
              "index widths");
static_assert((1u << 6) == SLOT_SIZE, "every index stays inside its 64-byte slot");

unsigned char *follower_slot(unsigned value)
{
    return output.history_window + FOLLOWER_OFFSET + SLOT_SIZE * value;
}

using Window = SlidingWindow<WINDOW_SIZE>;

// The fast loop reads the intermediate bytes through a bit buffer of its
// own (a BitWord: 64 bits, or 32 on the 32-bit build), refilled a word of
// input bytes at a time straight from the input buffer.  Entry assumptions: at least
// SEQUENCE_INPUT_BYTES bytes left both in the input buffer and in the member, no more than
// REFILL_BITS bits held by r, and no escape sequence begun (state 0).  One refill leaves at least
// REFILL_BITS bits, enough for two intermediate bytes of at most 1 + 8 bits
// each (five with 64 bits).  The data does not run out inside the loop, so
// only the number of bits taken decides what the careful reader sees next:
// on leaving, the whole bytes the buffer holds beyond 32 bits (or beyond
// what r held on entry) go back to the input buffer, from which they came.
constexpr unsigned WORD_BITS = 8 * sizeof(BitWord);
constexpr unsigned REFILL_BITS = refill_bits<BitWord>();
static_assert(REFILL_BITS / 9 >= 2, "one refill covers two intermediate bytes");

// With a 64-bit buffer one refill holds a literal and a whole escape
// sequence after it (at most five intermediate bytes), so the loop refills
// once per pass.  A 32-bit buffer holds two: the loop refills again before
// the byte after an escape and before a copy's distance byte, up to three
// refills a pass, whose reads (refill_margin) the input left before the
// pass must cover.
constexpr unsigned SEQUENCE_BITS = 4 * 9;
constexpr bool WHOLE_SEQUENCES = REFILL_BITS >= 9 + SEQUENCE_BITS;
constexpr int32_t SEQUENCE_INPUT_BYTES = refill_margin<BitWord>(WHOLE_SEQUENCES ? 1 : 3);

// Hands the whole bytes the fast loops' bit buffer holds beyond what r
// can take (or beyond what r held on entry) back to the input buffer.
inline void leave_fast(BitReader &r, const unsigned char *entry_cursor, const unsigned char *in,
                       BitWord buffer, unsigned count)
{
    uint32_t fetched = static_cast<uint32_t>(in - entry_cursor);
    uint32_t give_back = count / 8 < fetched ? count / 8 : fetched;
    count -= 8 * give_back;
    fetched -= give_back;
    input.buffer_cursor += fetched;
    input.buffer_count -= static_cast<int32_t>(fetched);
    input.compressed_left -= static_cast<int32_t>(fetched);
    r.bit_buffer =
        static_cast<uint32_t>(count < WORD_BITS ? buffer & ((BitWord{1} << count) - 1) : buffer);
    r.bit_count = static_cast<int>(count);
}

// What the fast loop needs of a byte value's follower set: the bits a
// follower and a plain byte take (8 for a plain byte after an empty set,
// which has no flag bit), whether the set is empty, and the flag bits
// before a plain byte.
struct FollowerCode {
    unsigned char follower_bits;
    unsigned char literal_bits;
    unsigned char empty;
    unsigned char skip;
};

// The fast loop's view of the current member's follower sets, by byte
// value; filled by unreduce_member.
FollowerCode follower_codes[256];

// flag != 0 ? a : b without a branch: in reduced data the flag between a
// follower and a plain byte is close to a coin toss, so a branch on it
// mispredicts often.
inline unsigned select_if(unsigned flag, unsigned a, unsigned b)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("test %1, %1\n\tcmovnz %2, %0" : "+r"(b) : "r"(flag), "r"(a) : "cc");
    return b;
#else
    const unsigned m = 0u - (flag != 0);
    return b ^ ((a ^ b) & m);
#endif
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void decode_sequences(BitReader &r, unsigned &previous_byte, int32_t &remaining, Window &window,
                      unsigned len_mask, unsigned dist_shift, unsigned dist_mask)
{
    const unsigned char *const entry_cursor = input.buffer_cursor;
    const unsigned char *in = entry_cursor;
    const int32_t available = input_available();
    const unsigned char *const last_load = in + (available - SEQUENCE_INPUT_BYTES);
    // Everything the loop touches is a local of its own, so that it stays
    // in registers; the window's position is stored back only around the
    // calls that flush or copy carefully.
    BitWord buffer = r.bit_buffer;
    unsigned count = static_cast<unsigned>(r.bit_count);
    unsigned previous = previous_byte;
    int32_t left = remaining;
    // The window and the table are named by their fixed addresses rather
    // than through pointers: on the 32-bit build that leaves two more of
    // its seven registers to the loop (some 5% less time).
    unsigned char *const base = output.history_window;
    const FollowerCode *const codes = follower_codes;
    uint32_t position = window.position;

    // The next intermediate byte into x: a 0 flag bit selects one of the
    // previous byte's followers by index.
    unsigned x;
    auto next = [&]() KEX_LAMBDA_INLINE {
        const FollowerCode &code = codes[previous];
        const unsigned literal = (static_cast<unsigned>(buffer) | code.empty) & 1;
        const unsigned lx = static_cast<unsigned>(buffer >> code.skip) & 0xFF;
        // The follower is loaded whether or not the flag asks for it, and
        // the flag then picks without a branch.  The slots repeat their
        // sets, so six index bits read the same byte as the set's width
        // would (and the load need not wait for the width); they follow the
        // window in history_window, so one base register serves both.
        const unsigned fx = base[FOLLOWER_OFFSET + SLOT_SIZE * previous +
                                 (static_cast<unsigned>(buffer >> 1) & (SLOT_SIZE - 1))];
        x = select_if(literal, lx, fx);
        const unsigned n = select_if(literal, code.literal_bits, code.follower_bits);
        buffer >>= n;
        count -= n;
        previous = x;
    };
    auto put = [&](unsigned char byte) KEX_LAMBDA_INLINE {
        base[position++] = byte;
        --left;
        if (position == WINDOW_SIZE) {
            window.position = position;
            window.flush_full();
            position = 0;
        }
    };

    // Every pass refills first, without a branch: the buffer then holds at
    // least REFILL_BITS bits, with 64 bits room for a literal and a whole
    // sequence after it (a 32-bit buffer is topped up by refill_narrow), so
    // the loop's only test is the one on output and input left, which
    // hardly ever changes its outcome.
    auto refill = [&]() KEX_LAMBDA_INLINE { refill_without_branch(buffer, count, in); };
    auto refill_narrow = [&]() KEX_LAMBDA_INLINE {
        if (!WHOLE_SEQUENCES)
            refill();
    };
    while (left > 0 && in <= last_load) {
        refill();
        next();
        if (x != ESCAPE) {
            put(static_cast<unsigned char>(x));
            if (left <= 0)
                break;
            next();
            if (x != ESCAPE) {
                put(static_cast<unsigned char>(x));
                continue;
            }
        }
        refill_narrow();
        next();
        if (x == 0) {
            put(ESCAPE);
            continue;
        }
        unsigned length = x & len_mask;
        const unsigned high = (x >> dist_shift) & dist_mask;
        if (length == len_mask) {
            next();
            length += x;
        }
        refill_narrow();
        next();
        const uint32_t distance = high * 256 + x + 1;
        length += 3;
        left -= static_cast<int32_t>(length);
        if (distance > position || position + length > WINDOW_SIZE - 16) {
            window.position = position;
            window.copy_careful(distance, length);
            position = window.position;
            continue;
        }
        // As SlidingWindow::copy, but in 16-byte steps where the distance
        // allows: the up to 15 bytes stored past the match stay inside the
        // window and are rewritten before anything flushes them or reads
        // them (a copy reaches at most 4096 bytes back).
        copy_match_overshooting<16>(base + position, distance, length);
        position += length;
    }

    window.position = position;
    remaining = left;
    leave_fast(r, entry_cursor, in, buffer, count);
    previous_byte = previous;
}

// Fills the rest of a slot with the set's first 2^width bytes over and over
// (the followers, then zeros up to 2^width): an index of width bits then
// reads the same byte as the index's low 6 bits, so the fast loop takes the
// follower with a fixed mask and does not wait for the set's width.
void repeat_followers(unsigned char *slot, unsigned count)
{
    const unsigned period = 1u << follower_index_bits.width[count];
    std::memset(slot + count, 0, period - count);
    uint64_t pattern;
    if (period >= 8) {
        for (unsigned i = period; i < SLOT_SIZE; i += 8)
            std::memcpy(slot + i, slot + i - period, 8);
        return;
    }
    if (period == 2)
        pattern = (slot[0] | uint64_t{slot[1]} << 8) * 0x0001000100010001u;
    else
        pattern =
            (slot[0] | uint64_t{slot[1]} << 8 | uint64_t{slot[2]} << 16 | uint64_t{slot[3]} << 24) *
            0x0000000100000001u;
    for (unsigned i = 0; i < SLOT_SIZE; i += 8)
        std::memcpy(slot + i, &pattern, 8);
}

// Reads the sets of byte values value, value - 1, ... straight from the
// input buffer while it holds enough of the member for a whole set (at most
// 6 + 63 * 8 bits) and the 8-byte loads that take it; returns the value of
// the first set left to the careful reader.  Entry: the reader holds no
// bits (the sets start the member).  A set's followers lie in the stream
// as whole bytes one after the other, so one load takes seven of them;
// the up to seven bytes stored past the set stay inside its slot and are
// overwritten by repeat_followers.  On leaving, the reader holds the bits
// left of the last byte it started.
int read_sets_fast(int value)
{
    const unsigned char *const in = input.buffer_cursor;
    const int32_t available = input_available();
    constexpr int32_t SET_BYTES = (6 + 63 * 8 + 7) / 8 + 8 + 1;
    uint64_t position = 0; // in bits from in
    while (value >= 0 && static_cast<int64_t>(position >> 3) + SET_BYTES <= available) {
        const unsigned count =
            static_cast<unsigned>(load_little_endian<uint64_t>(in + (position >> 3)) >>
                                  (position & 7)) &
            63;
        position += 6;
        reduce.follower_counts[value] = static_cast<unsigned char>(count);
        unsigned char *slot = follower_slot(static_cast<unsigned>(value));
        for (unsigned i = 0; i < count; i += 7) {
            const uint64_t at = position + 8 * i;
            const uint64_t seven = load_little_endian<uint64_t>(in + (at >> 3)) >> (at & 7);
            std::memcpy(slot + i, &seven, 8);
        }
        position += 8 * count;
        if (count != 0)
            repeat_followers(slot, count);
        --value;
    }
    const uint32_t fetched = static_cast<uint32_t>((position + 7) >> 3);
    const unsigned held = 8 * fetched - static_cast<unsigned>(position);
    bits.bit_buffer = held == 0 ? 0 : in[fetched - 1] >> (8 - held);
    bits.bit_count = static_cast<int>(held);
    input.buffer_cursor += fetched;
    input.buffer_count -= static_cast<int32_t>(fetched);
    input.compressed_left -= static_cast<int32_t>(fetched);
    return value;
}

} // namespace

void read_follower_sets()
{
    // An index past a set's count (only in damaged data) reads 0 rather
    // than what an earlier member left there.  An empty set's slot keeps
    // what it held: only the fast loop loads from it, and drops the byte.
    int value = 255;
    if (bits.bit_count == 0)
        value = read_sets_fast(value);
    for (; value >= 0; --value) {
        unsigned count = take_bits(6);
        reduce.follower_counts[value] = static_cast<unsigned char>(count);
        unsigned char *slot = follower_slot(static_cast<unsigned>(value));
        for (unsigned i = 0; i < count; ++i)
            slot[i] = static_cast<unsigned char>(take_bits(8));
        if (count != 0)
            repeat_followers(slot, count);
    }
}

void unreduce_member()
{
    reduce.reduce_factor = archive.local.method - 1;
    const unsigned factor = reduce.reduce_factor;
    read_follower_sets();

    const unsigned len_mask = length_mask[factor];
    const unsigned dist_shift = distance_shift[factor];
    const unsigned dist_mask = distance_mask[factor];

    Window window{output.history_window, 0, true};
    // Taken as signed: it starts below 2^31 and a copy takes at most 385
    // bytes from a count above 0, so 32 bits hold it.
    int32_t remaining = static_cast<int32_t>(archive.local.uncompressed_size);
    unsigned previous = 0;
    unsigned state = 0;
    unsigned saved = 0;
    unsigned length = 0;

    // The state machine on one intermediate byte x.
    auto expand = [&](unsigned x) {
        switch (state) {
        case 0:
            if (x != ESCAPE) {
                window.put(static_cast<unsigned char>(x));
                --remaining;
            } else {
                state = 1;
            }
            break;
        case 1:
            if (x == 0) {
                window.put(ESCAPE);
                --remaining;
                state = 0;
            } else {
                saved = x;
                length = x & len_mask;
                state = length == len_mask ? 2 : 3;
            }
            break;
        case 2:
            length += x;
            state = 3;
            break;
        default: {
            uint32_t distance = ((saved >> dist_shift) & dist_mask) * 256 + x + 1;
            remaining -= length + 3;
            window.copy(distance, length + 3);
            state = 0;
            break;
        }
        }
    };

    // Data used up (more bits were taken than the member holds) ends the
    // loop after the byte that took the last bits: what would follow is
    // decoded from zero bits up to the declared size, which a damaged
    // header can put at gigabytes.  The CRC check reports the member.  The
    // test sits right after the bits are taken: at the top of the loop it
    // made unreducing some 5% slower.
    // The fast loop's view of the follower sets: one lookup on its chain
    // from byte to byte.
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned followers = reduce.follower_counts[v];
        const unsigned char empty = followers == 0;
        const unsigned width = empty ? 0 : follower_index_bits.width[followers];
        follower_codes[v] = {static_cast<unsigned char>(width + 1),
                             static_cast<unsigned char>(9 - empty), empty,
                             static_cast<unsigned char>(1 - empty)};
    }

    BitReader r = bits;
    if (r.bit_count < 0)
        remaining = 0;
    while (remaining > 0) {
        if (r.bit_count >= 0 && static_cast<unsigned>(r.bit_count) <= REFILL_BITS &&
            input.buffer_count >= SEQUENCE_INPUT_BYTES &&
            input.compressed_left >= SEQUENCE_INPUT_BYTES) {
            // The few bytes that finish a sequence begun by the careful
            // reader go through it one by one.
            if (state == 0) {
                decode_sequences(r, previous, remaining, window, len_mask, dist_shift, dist_mask);
                continue;
            }
        }
        // The next intermediate byte, coded against the previous byte's
        // follower set: a 0 flag bit selects a follower by index.
        unsigned followers = reduce.follower_counts[previous];
        unsigned x;
        if (followers == 0 || take_bits_from(r, 1) == 1)
            x = take_bits_from(r, 8);
        else
            x = follower_slot(previous)[take_bits_from(r, follower_index_bits.width[followers])];
        previous = x;
        if (r.bit_count < 0) {
            expand(x);
            break;
        }
        expand(x);
    }
    bits = r;
    window.flush_rest();
}
