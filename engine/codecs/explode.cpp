// Explode: decodes method 6.  The member's data starts with the bit-length
// descriptions of two or three Shannon-Fano trees (literal tree only when
// general purpose bit 2 is set), which become lookup tables through the
// shared decoding-table builder; then come flagged literals and matches
// over a 4 KiB or 8 KiB dictionary (bit 1), written into the 32 KiB
// history_window and flushed through write_output_block.  At the end the
// number of compressed bytes consumed is checked against the member's
// compressed size.
//
// Owns `explode` and explode_bytes_used.  Called by extract_member.
#include "explode.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "../archive.h"
#include "../extract/output.h"
#include "../input.h"
#include "bit_refill.h"
#include "decode_table.h"
#include "sliding_window.h"

ExplodeState explode;
uint32_t explode_bytes_used;

namespace
{

constexpr uint32_t WINDOW_SIZE = HISTORY_WINDOW_SIZE;

constexpr unsigned FLAG_8K_DICTIONARY = 2;
constexpr unsigned FLAG_LITERAL_TREE = 4;

// Members of more than this many compressed bytes get an 8-bit first
// level for the distance table.
constexpr int32_t LARGE_MEMBER = 200000;

// Bytes read past the compressed size after which explode stops decoding.
// Past the end only literals decode (the flag bits are 1), at least 2 bits
// each, so at most 4 * OVERRUN_LIMIT phantom bytes reach the output.
constexpr int64_t OVERRUN_LIMIT = 4096;

constexpr unsigned LITERAL_TREE_SIZE = 256;
constexpr unsigned LENGTH_TREE_SIZE = 64;
constexpr unsigned DISTANCE_TREE_SIZE = 64;

// Value tables indexed by tree symbol 0..63.
struct ValueTables {
    uint16_t length_base_3[64]; // three trees: 3 + symbol
    uint16_t length_base_2[64]; // two trees: 2 + symbol
    uint16_t length_extra[64];  // 8 extra bits for symbol 63 only
    uint16_t distance_base_4k[64];
    uint16_t distance_base_8k[64];
};

constexpr ValueTables make_value_tables()
{
    ValueTables t{};
    for (unsigned s = 0; s < 64; ++s) {
        t.length_base_3[s] = static_cast<uint16_t>(3 + s);
        t.length_base_2[s] = static_cast<uint16_t>(2 + s);
        t.length_extra[s] = s == 63 ? 8 : 0;
        t.distance_base_4k[s] = static_cast<uint16_t>(1 + 64 * s);
        t.distance_base_8k[s] = static_cast<uint16_t>(1 + 128 * s);
    }
    return t;
}

constexpr ValueTables values = make_value_tables();
static_assert(values.length_base_3[63] + 255 == 321 && values.length_base_2[63] + 255 == 320,
              "longest matches: 321 bytes with three trees, 320 with two");
static_assert(values.distance_base_8k[63] + 127 == 8192 && values.distance_base_4k[63] + 63 == 4096,
              "the farthest match reaches the start of the dictionary");
static_assert(values.distance_base_8k[63] + 127 + 321 + 8 < WINDOW_SIZE,
              "a match and its 8-byte overshoot never reach the bytes it reads");

// Owns one decoding table for the length of a member.
struct TableOwner {
    DecodeEntry *handle = nullptr;
    TableOwner() = default;
    TableOwner(const TableOwner &) = delete;
    TableOwner &operator=(const TableOwner &) = delete;
    ~TableOwner() { release_decode_table(handle); }
};

// One compressed byte for the bit reader: the member's next byte, or -1
// once its compressed size is used up (or the archive ends).  Past the end
// compressed_left keeps counting down (read_next_byte), which the input-use
// check relies on; it stops at the bottom of its range instead of wrapping.
inline int fetch_byte()
{
    return read_next_byte();
}

// The decode loop's bit reader: stream bits least significant first in a
// BitWord (64 bits, or 32 on the 32-bit build), refilled only when a field
// needs more bits than are held.  Bytes past the end of the data read as
// -1, i.e. as 1-bits.  Refilling early does not change the input-use check:
// every byte fetched ahead is still in the buffer, so (bits held / 8) +
// compressed_left stays the same.
constexpr unsigned WORD_BITS = 8 * sizeof(BitWord);
constexpr int32_t WORD_BYTES = sizeof(BitWord);
// Bits a refill guarantees while input is plentiful: all but the last
// byte of the buffer.
constexpr unsigned REFILL_BITS = refill_bits<BitWord>();

struct Bits {
    BitWord buffer = 0;
    unsigned count = 0;
    // Bytes that came as -1 (past the compressed size or the end of the
    // archive).  Their 1-bits lie above every real bit in the buffer, so
    // fewer than 8 * phantom bits held means some of them were taken.
    unsigned phantom = 0;

    // Careful refill: byte by byte through the input layer.
    void refill_slow()
    {
        while (count <= REFILL_BITS) {
            int byte = fetch_byte();
            if (byte < 0)
                ++phantom;
            buffer |= byte < 0 ? ~BitWord{0} << count : static_cast<BitWord>(byte) << count;
            count += 8;
        }
    }

    // True while the word a refill loads lies in the member's bytes in the
    // input buffer, so that refill_fast may load it.
    static bool input_plentiful()
    {
        return input.buffer_count >= refill_margin<BitWord>(1) &&
               input.compressed_left >= refill_margin<BitWord>(1);
    }

    // Fast refill (refill_without_branch) straight from the input buffer.
    // Leaves at least REFILL_BITS.
    void refill_fast()
    {
        const unsigned char *p = input.buffer_cursor;
        refill_without_branch(buffer, count, p);
        const int32_t take = static_cast<int32_t>(p - input.buffer_cursor);
        input.buffer_cursor += take;
        input.buffer_count -= take;
        input.compressed_left -= take;
    }

    void refill()
    {
        if (input_plentiful())
            refill_fast();
        else
            refill_slow();
    }

    void need(unsigned n)
    {
        if (count < n)
            refill();
    }
    unsigned peek_inverted(unsigned n) const
    {
        return static_cast<unsigned>(~buffer) & bit_masks[n];
    }
    void drop(unsigned n)
    {
        buffer >>= n;
        count -= n;
    }
    unsigned take(unsigned n)
    {
        need(n);
        unsigned v = static_cast<unsigned>(buffer) & bit_masks[n];
        drop(n);
        return v;
    }
};

// One symbol through a table whose first level is width bits wide.
// Implode stores its codes inverted against the canonical codes the table
// builder enumerates, so every index is taken from the complemented bits.
// Returns null for an invalid code.
inline const DecodeEntry *decode_symbol(const DecodeEntry *table, unsigned width, Bits &b)
{
    b.need(width);
    const DecodeEntry *e = table + b.peek_inverted(width);
    while (e->kind > KIND_LITERAL) {
        if (e->kind == KIND_INVALID)
            return nullptr;
        b.drop(e->used_bits);
        unsigned n = e->kind - KIND_LITERAL;
        b.need(n);
        e = e->sub_table + b.peek_inverted(n);
    }
    b.drop(e->used_bits);
    return e;
}

// Bits of the longest literal (flag and a 16-bit code) and of a match up
// to its length code (flag, 7 low distance bits, a 16-bit distance code);
// the length code and its 8 extra bits take 24 more.
constexpr unsigned LITERAL_BITS = 1 + 16;
constexpr unsigned MATCH_HEAD_BITS = 1 + 7 + 16;
static_assert(LITERAL_BITS <= REFILL_BITS && MATCH_HEAD_BITS <= REFILL_BITS &&
                  16 + 8 <= REFILL_BITS,
              "a refill covers a literal, a match's head, and its length");
constexpr bool ONE_REFILL_PER_MATCH = MATCH_HEAD_BITS + 16 + 8 <= REFILL_BITS;
// The input a pass of the fast loop may read (refill_margin): one refill a
// pass with a 64-bit buffer, 8 bytes; two with a 32-bit one, 3 + 4 bytes.
// A pass starts only while two words are left, which covers both.
constexpr int32_t FAST_INPUT_BYTES = 2 * WORD_BYTES;
static_assert(FAST_INPUT_BYTES >= refill_margin<BitWord>(ONE_REFILL_PER_MATCH ? 1 : 2),
              "the input left covers a pass's refills");

using Window = SlidingWindow<WINDOW_SIZE>;

// The decode loop in one of its four variants: literals through the
// literal tree or as raw bytes, and 7 or 6 directly stored distance bits.
template <bool LITERAL_TREE, unsigned LOW_DISTANCE_BITS>
int decode_loop(const DecodeEntry *literal_table, const DecodeEntry *length_table,
                const DecodeEntry *distance_table, unsigned literal_bits, unsigned length_bits,
                unsigned distance_bits)
{
    Bits b;
    Window window{output.history_window, 0, true};
    // Taken as signed: it starts below 2^31 and a match takes at most 321
    // bytes from a count above 0, so 32 bits hold it.
    int32_t remaining = static_cast<int32_t>(archive.local.uncompressed_size);

    while (remaining > 0) {
        // Fast loop: one refill before each symbol (and on a 32-bit buffer
        // one more before a match's length) makes every field's bits
        // available; a pass starts only while the input buffer holds what
        // its refills read (refill_margin, with one to spare), so no byte
        // past the end is fetched here.  The window position and the input
        // cursor live in locals meanwhile: stores into the window could
        // alias the objects they come from.
        if (input_available() >= FAST_INPUT_BYTES) {
            unsigned char *const base = window.base;
            uint32_t pos = window.position;
            const unsigned char *const entry_cursor = input.buffer_cursor;
            const unsigned char *in = entry_cursor;
            const unsigned char *const last = in + (input_available() - FAST_INPUT_BYTES);
            BitWord buffer = b.buffer;
            unsigned count = b.count;
            auto refill = [&] {
                // The careful refill may have left more than REFILL_BITS.
                if (count > REFILL_BITS)
                    return;
                refill_without_branch(buffer, count, in);
            };
            auto take = [&](unsigned n) {
                const unsigned v = static_cast<unsigned>(buffer) & bit_masks[n];
                buffer >>= n;
                count -= n;
                return v;
            };
            auto decode = [&](const DecodeEntry *table, unsigned width) -> const DecodeEntry * {
                const DecodeEntry *e = table + (static_cast<unsigned>(~buffer) & bit_masks[width]);
                while (e->kind > KIND_LITERAL) {
                    if (e->kind == KIND_INVALID)
                        return nullptr;
                    buffer >>= e->used_bits;
                    count -= e->used_bits;
                    e = e->sub_table +
                        (static_cast<unsigned>(~buffer) & bit_masks[e->kind - KIND_LITERAL]);
                }
                buffer >>= e->used_bits;
                count -= e->used_bits;
                return e;
            };
            int status = EXPLODE_OK;
            while (remaining > 0 && in <= last) {
                refill();
                if (take(1)) {
                    unsigned literal;
                    if (LITERAL_TREE) {
                        const DecodeEntry *e = decode(literal_table, literal_bits);
                        if (e == nullptr) {
                            status = EXPLODE_INVALID;
                            break;
                        }
                        literal = e->base_value;
                    } else {
                        literal = take(8);
                    }
                    base[pos++] = static_cast<unsigned char>(literal);
                    --remaining;
                    if (pos == WINDOW_SIZE) {
                        window.position = pos;
                        window.flush_full();
                        pos = 0;
                    }
                    continue;
                }
                uint32_t distance = take(LOW_DISTANCE_BITS);
                const DecodeEntry *e = decode(distance_table, distance_bits);
                if (e == nullptr) {
                    status = EXPLODE_INVALID;
                    break;
                }
                distance += e->base_value;
                if (!ONE_REFILL_PER_MATCH)
                    refill();
                e = decode(length_table, length_bits);
                if (e == nullptr) {
                    status = EXPLODE_INVALID;
                    break;
                }
                uint32_t length = e->base_value;
                if (e->kind != 0)
                    length += take(8);
                remaining -= length;
                if (distance <= pos && pos + length <= WINDOW_SIZE - 8 && distance >= 8) {
                    // As SlidingWindow::copy: 8-byte steps, whose excess
                    // past the match is rewritten before it is read.
                    unsigned char *to = base + pos;
                    const unsigned char *from = to - distance;
                    for (uint32_t i = 0; i < length; i += 8)
                        std::memcpy(to + i, from + i, 8);
                    pos += length;
                } else {
                    window.position = pos;
                    window.copy(distance, length);
                    pos = window.position;
                }
            }
            window.position = pos;
            const int32_t taken = static_cast<int32_t>(in - entry_cursor);
            input.buffer_cursor += taken;
            input.buffer_count -= taken;
            input.compressed_left -= taken;
            b.buffer = count < WORD_BITS ? buffer & ((BitWord{1} << count) - 1) : buffer;
            b.count = count;
            if (status != EXPLODE_OK)
                return status;
        }
        if (remaining <= 0)
            break;

        // Data used up: past the end every bit reads as 1, so the loop
        // decodes literals up to the declared size, which a damaged header
        // can put at gigabytes.  A member a few bytes short still runs to
        // its end, so that the input-use check reports how many bytes it
        // needed; once the bytes taken from past the end (the compressed
        // size is used up, or the archive ended before it) pass
        // OVERRUN_LIMIT the rest is phantom data and decoding stops.
        if (static_cast<int64_t>(b.phantom) - b.count / 8 > OVERRUN_LIMIT)
            break;
        if (b.take(1)) {
            unsigned literal;
            if (LITERAL_TREE) {
                const DecodeEntry *e = decode_symbol(literal_table, literal_bits, b);
                if (e == nullptr)
                    return EXPLODE_INVALID;
                literal = e->base_value;
            } else {
                literal = b.take(8);
            }
            window.put(static_cast<unsigned char>(literal));
            --remaining;
            continue;
        }
        uint32_t distance = b.take(LOW_DISTANCE_BITS);
        const DecodeEntry *e = decode_symbol(distance_table, distance_bits, b);
        if (e == nullptr)
            return EXPLODE_INVALID;
        distance += e->base_value;
        e = decode_symbol(length_table, length_bits, b);
        if (e == nullptr)
            return EXPLODE_INVALID;
        uint32_t length = e->base_value;
        if (e->kind != 0)
            length += b.take(8);
        // A final match is copied whole even if it passes the declared size.
        remaining -= length;
        window.copy(distance, length);
    }
    window.flush_rest();

    // Input-use check: whole bytes still in the bit buffer were fetched but
    // not used.
    int64_t spare = b.count / 8;
    int64_t unused = spare + compressed_remaining();
    if (unused == 0)
        return EXPLODE_OK;
    int64_t used = static_cast<int64_t>(archive.local.compressed_size) - unused;
    explode_bytes_used = static_cast<uint32_t>(used < 0            ? 0
                                               : used > UINT32_MAX ? UINT32_MAX
                                                                   : used);
    return EXPLODE_SIZE_MISMATCH;
}

} // namespace

int read_tree_lengths(uint8_t *lengths, unsigned expected)
{
    // Past the end every byte reads as -1: a count of 0 description bytes
    // here, and bit length 16 with repeat count 16 below.
    int descriptions = read_next_byte() + 1;
    unsigned stored = 0;
    for (int i = 0; i < descriptions; ++i) {
        unsigned d = static_cast<unsigned>(read_next_byte()) & 0xFF;
        unsigned bit_length = (d & 0x0F) + 1;
        unsigned repeat = (d >> 4) + 1;
        if (stored + repeat > expected)
            return EXPLODE_BAD_TREE;
        std::memset(lengths + stored, static_cast<int>(bit_length), repeat);
        stored += repeat;
    }
    return stored == expected ? EXPLODE_OK : EXPLODE_BAD_TREE;
}

int explode_decode_loop(const DecodeEntry *literal_table, const DecodeEntry *length_table,
                        const DecodeEntry *distance_table, int literal_bits, int length_bits,
                        int distance_bits)
{
    const bool big_dictionary = archive.local.flags & FLAG_8K_DICTIONARY;
    const unsigned lit = static_cast<unsigned>(literal_bits);
    const unsigned len = static_cast<unsigned>(length_bits);
    const unsigned dist = static_cast<unsigned>(distance_bits);
    if (literal_table != nullptr) {
        return big_dictionary ? decode_loop<true, 7>(literal_table, length_table, distance_table,
                                                     lit, len, dist)
                              : decode_loop<true, 6>(literal_table, length_table, distance_table,
                                                     lit, len, dist);
    }
    return big_dictionary
               ? decode_loop<false, 7>(nullptr, length_table, distance_table, 0, len, dist)
               : decode_loop<false, 6>(nullptr, length_table, distance_table, 0, len, dist);
}

int explode_member()
{
    const bool big_dictionary = archive.local.flags & FLAG_8K_DICTIONARY;
    const bool three_trees = archive.local.flags & FLAG_LITERAL_TREE;
    int distance_bits = compressed_remaining() > LARGE_MEMBER ? 8 : 7;
    int length_bits = 7;
    int literal_bits = 9;
    uint8_t *lengths = explode.explode_lengths;

    TableOwner literal_table, length_table, distance_table;
    int status;
    if (three_trees) {
        status = read_tree_lengths(lengths, LITERAL_TREE_SIZE);
        if (status != 0)
            return status;
        status = build_decode_table(lengths, LITERAL_TREE_SIZE, LITERAL_TREE_SIZE, nullptr, nullptr,
                                    &literal_table.handle, &literal_bits);
        if (status != 0)
            return status;
    }
    status = read_tree_lengths(lengths, LENGTH_TREE_SIZE);
    if (status != 0)
        return status;
    status = build_decode_table(lengths, LENGTH_TREE_SIZE, 0,
                                three_trees ? values.length_base_3 : values.length_base_2,
                                values.length_extra, &length_table.handle, &length_bits);
    if (status != 0)
        return status;
    status = read_tree_lengths(lengths, DISTANCE_TREE_SIZE);
    if (status != 0)
        return status;
    status = build_decode_table(lengths, DISTANCE_TREE_SIZE, 0,
                                big_dictionary ? values.distance_base_8k : values.distance_base_4k,
                                values.length_extra, &distance_table.handle, &distance_bits);
    if (status != 0)
        return status;

    return explode_decode_loop(literal_table.handle, length_table.handle, distance_table.handle,
                               literal_bits, length_bits, distance_bits);
}
