// Inflate: decodes the Deflate data of one member (stored, fixed-code and
// dynamic-code blocks) into output.history_window, flushing it through
// write_output_block whenever it fills and once more at the end.  Owns
// InflateState, including the fixed-code tables that live for an engine run.
//
// Bits are consumed least significant first from a 64-bit buffer.  Each
// symbol is decoded by one of two paths with the same results: a fast loop
// that loads eight input bytes at a time straight from the input buffer
// while both the buffer and the member hold at least eight more bytes and
// the window has room for a whole match, and a careful path that fetches
// one byte at a time through read_next_byte and handles window flushes in
// the middle of a match.  Past the end of the member's data read_next_byte
// yields -1, whose bits are 1s; a stream that consumes any of them is cut
// short, and the member ends as invalid data at the next symbol.
#include "inflate.h"

#include <cstring>

#include "../engine.h"
#include "../extract/output.h"
#include "../input.h"

InflateState inflate;

namespace {

constexpr unsigned WINDOW_SIZE = 32768;
static_assert(HISTORY_WINDOW_SIZE == WINDOW_SIZE, "inflate's window is the history window");
constexpr unsigned MAX_MATCH = 258;

// ---------------------------------------------------------------------------
// Constant tables (RFC 1951, section 3.2.5 and 3.2.7).

// Length symbols 257..285, then 286 and 287, which decode as invalid.
constexpr uint16_t length_base[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,
                                      17, 19, 23, 27, 31, 35, 43, 51,  59,  67,  83,
                                      99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint16_t length_extra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distance symbols 0..29, then 30 and 31, which decode as invalid.
constexpr uint16_t distance_base[32] = {1,    2,    3,    4,    5,    7,     9,     13,
                                        17,   25,   33,   49,   65,   97,    129,   193,
                                        257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                        4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr uint16_t distance_extra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// Order in which the code lengths of the code-length alphabet are sent.
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Each base continues the range of the symbol before it.
constexpr bool bases_follow_on(const uint16_t *base, const uint16_t *extra, int count, int skip)
{
    for (int i = 1; i < count; ++i)
        if (i != skip && base[i] != base[i - 1] + (1u << extra[i - 1])) return false;
    return true;
}
static_assert(bases_follow_on(length_base, length_extra, 28, -1), "length bases 257..284");
static_assert(length_base[28] == 258 && length_extra[28] == 0, "symbol 285 is length 258");
static_assert(bases_follow_on(distance_base, distance_extra, 30, -1), "distance bases");
static_assert(distance_base[29] + (1u << distance_extra[29]) - 1 == WINDOW_SIZE,
              "the longest distance is the window size");

// Window positions up to this one leave room for a whole match before the
// window is full, so the fast loop never has to flush.
constexpr unsigned FAST_WINDOW_LIMIT = WINDOW_SIZE - MAX_MATCH - 1;
static_assert(FAST_WINDOW_LIMIT + 2 < WINDOW_SIZE, "two literals per step fit");

// Bytes the fast loop loads at once: a length/distance pair needs at most
// 15 + 5 + 15 + 13 = 48 bits, and one refill leaves at least 56.
constexpr int FAST_INPUT_BYTES = 8;
static_assert(15 + 5 + 15 + 13 <= 56, "one refill covers a length/distance pair");

// ---------------------------------------------------------------------------
// Bit access.

struct Bits {
    uint64_t buffer;
    unsigned count;
};

inline Bits load_bits() { return Bits{inflate.inflate_bit_buffer, inflate.inflate_bit_count}; }

inline void store_bits(const Bits &b)
{
    inflate.inflate_bit_buffer = b.buffer;
    inflate.inflate_bit_count = b.count;
}

// Makes n (at most 32) bits available, one byte at a time.  A -1 from
// read_next_byte sets every bit from the count upward.
inline void need(Bits &b, unsigned n)
{
    while (b.count < n) {
        int byte = read_next_byte();
        if (byte < 0) ++inflate.bytes_past_end;
        b.buffer |= static_cast<uint64_t>(static_cast<int64_t>(byte)) << b.count;
        b.count += 8;
    }
}

inline uint32_t peek(const Bits &b, unsigned n) { return static_cast<uint32_t>(b.buffer) & bit_masks[n]; }

inline void drop(Bits &b, unsigned n)
{
    b.buffer >>= n;
    b.count -= n;
}

inline uint32_t take(Bits &b, unsigned n)
{
    need(b, n);
    uint32_t value = peek(b, n);
    drop(b, n);
    return value;
}

// True once the decoder has consumed bits that came from past the end of
// the data: every fetched -1 byte lies above all real bits in the buffer.
inline bool past_end(const Bits &b) { return b.count < 8u * inflate.bytes_past_end; }

inline uint64_t load_le64(const unsigned char *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Decodes one symbol through a table of first-level width bits, fetching
// as needed; null for an invalid code.
inline const DecodeEntry *decode_symbol(Bits &b, const DecodeEntry *table, unsigned bits)
{
    need(b, bits);
    const DecodeEntry *e = table + peek(b, bits);
    while (e->kind > KIND_LITERAL) {
        if (e->kind == KIND_INVALID) return nullptr;
        drop(b, e->used_bits);
        const unsigned n = e->kind - KIND_LITERAL;
        need(b, n);
        e = e->sub_table + peek(b, n);
    }
    drop(b, e->used_bits);
    return e;
}

inline void flush_window(unsigned count)
{
    // The result is not looked at: after a failed write the output stage
    // discards the member's later blocks itself.
    write_output_block(output.history_window, count, 0);
    if (count == WINDOW_SIZE) inflate.window_filled = true;
}

// ---------------------------------------------------------------------------
// Match copies.

inline void copy8(unsigned char *dst, const unsigned char *src)
{
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

inline void copy4(unsigned char *dst, const unsigned char *src)
{
    uint32_t v;
    std::memcpy(&v, src, 4);
    std::memcpy(dst, &v, 4);
}

// Copies length (3..258) bytes from src to dst = src + distance inside the
// window, byte after byte in effect: where the two overlap, the copy
// repeats the last distance bytes.  Writes nothing past dst + length.
inline void copy_match_forward(unsigned char *dst, const unsigned char *src, unsigned length)
{
    const std::size_t distance = static_cast<std::size_t>(dst - src);
    if (distance >= 8) {
        // Every 8-byte load reads bytes that are already final: the
        // source runs at least 8 bytes behind the destination.
        if (length >= 8) {
            unsigned char *const end = dst + length;
            do {
                copy8(dst, src);
                dst += 8;
                src += 8;
            } while (dst + 8 <= end);
            if (dst < end) copy8(end - 8, end - 8 - distance);
        } else if (length >= 4) {
            copy4(dst, src);
            copy4(dst + length - 4, src + length - 4);
        } else {
            while (length-- > 0) *dst++ = *src++;
        }
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        while (length-- > 0) *dst++ = *src++;
    }
}

// The general match copy: source and destination may each wrap around the
// window end, and the window is flushed whenever the position reaches it.
// Callers have refused distances that reach before the member's first
// byte (see window_filled).
void copy_match_wrapping(unsigned &pos, unsigned distance, unsigned length)
{
    unsigned char *const window = output.history_window;
    unsigned source = pos - distance;
    while (length > 0) {
        source &= WINDOW_SIZE - 1;
        unsigned chunk = WINDOW_SIZE - (source > pos ? source : pos);
        if (chunk > length) chunk = length;
        if (pos - source >= chunk) {
            // No overlap within the chunk, or the source lies ahead of the
            // destination: a forward move gives the byte-wise result.
            std::memmove(window + pos, window + source, chunk);
        } else {
            for (unsigned i = 0; i < chunk; ++i) window[pos + i] = window[source + i];
        }
        pos += chunk;
        source += chunk;
        length -= chunk;
        if (pos == WINDOW_SIZE) {
            flush_window(WINDOW_SIZE);
            pos = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Compressed data of a fixed or dynamic block.

enum FastResult { FAST_CONTINUE, FAST_END_OF_BLOCK, FAST_INVALID };

// Follows links from a first-level entry to its leaf and drops the leaf's
// bits; null for an invalid code.  The caller guarantees the bits.
inline const DecodeEntry *resolve_fast(uint64_t &buffer, unsigned &count, const DecodeEntry *e)
{
    while (e->kind > KIND_LITERAL) {
        if (e->kind == KIND_INVALID) return nullptr;
        buffer >>= e->used_bits;
        count -= e->used_bits;
        e = e->sub_table + (static_cast<uint32_t>(buffer) & bit_masks[e->kind - KIND_LITERAL]);
    }
    buffer >>= e->used_bits;
    count -= e->used_bits;
    return e;
}

// The fast loop.  Entry assumptions: at least FAST_INPUT_BYTES bytes left
// both in the input buffer and in the member, and pos at most
// FAST_WINDOW_LIMIT.  It runs while they hold, refilling the bit buffer to
// at least 56 bits before every symbol, and leaves the input layer's
// cursor, buffer_count and compressed_left exact for the bytes it took.
FastResult decode_fast(Bits &b, unsigned &pos, const DecodeEntry *literal_table,
                       const DecodeEntry *distance_table, unsigned literal_bits,
                       unsigned distance_bits)
{
    unsigned char *const window = output.history_window;
    const unsigned char *in = input.buffer_cursor;
    const int32_t available =
        input.buffer_count < input.compressed_left ? input.buffer_count : input.compressed_left;
    const unsigned char *const last_load = in + (available - FAST_INPUT_BYTES);
    const uint32_t literal_mask = bit_masks[literal_bits];
    const uint32_t distance_mask = bit_masks[distance_bits];
    uint64_t buffer = b.buffer;
    unsigned count = b.count;
    FastResult result = FAST_CONTINUE;

    do {
        buffer |= load_le64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;

        const DecodeEntry *e = literal_table + (static_cast<uint32_t>(buffer) & literal_mask);
        e = resolve_fast(buffer, count, e);
        if (e == nullptr) {
            result = FAST_INVALID;
            break;
        }
        if (e->kind == KIND_LITERAL) {
            window[pos++] = static_cast<unsigned char>(e->base_value);
            // One literal used at most 15 of the 56 bits: a second one that
            // resolves in the first level needs no refill.
            e = literal_table + (static_cast<uint32_t>(buffer) & literal_mask);
            if (e->kind == KIND_LITERAL) {
                buffer >>= e->used_bits;
                count -= e->used_bits;
                window[pos++] = static_cast<unsigned char>(e->base_value);
            }
            continue;
        }
        if (e->kind == KIND_END_OF_BLOCK) {
            result = FAST_END_OF_BLOCK;
            break;
        }
        const unsigned length =
            e->base_value + (static_cast<uint32_t>(buffer) & bit_masks[e->kind]);
        buffer >>= e->kind;
        count -= e->kind;

        if (distance_table == nullptr) {
            result = FAST_INVALID;
            break;
        }
        e = distance_table + (static_cast<uint32_t>(buffer) & distance_mask);
        e = resolve_fast(buffer, count, e);
        if (e == nullptr) {
            result = FAST_INVALID;
            break;
        }
        const unsigned distance =
            e->base_value + (static_cast<uint32_t>(buffer) & bit_masks[e->kind]);
        buffer >>= e->kind;
        count -= e->kind;

        if (distance <= pos) {
            copy_match_forward(window + pos, window + pos - distance, length);
            pos += length;
        } else if (!inflate.window_filled) {
            // Before the member's first byte: the window holds an earlier
            // member's data there, which a sound stream never refers to.
            result = FAST_INVALID;
            break;
        } else {
            // The source wraps to the window's end (distance <= 32768, so
            // it lies at or after the destination).
            const unsigned source = pos + WINDOW_SIZE - distance;
            if (source + length <= WINDOW_SIZE) {
                std::memmove(window + pos, window + source, length);
                pos += length;
            } else {
                copy_match_wrapping(pos, distance, length);
            }
        }
    } while (in <= last_load && pos <= FAST_WINDOW_LIMIT);

    const int32_t taken = static_cast<int32_t>(in - input.buffer_cursor);
    input.buffer_cursor += taken;
    input.buffer_count -= taken;
    input.compressed_left -= taken;
    // Keep only the valid bits, so that byte-wise fetching can OR in above.
    b.buffer = count < 64 ? buffer & ((uint64_t{1} << count) - 1) : buffer;
    b.count = count;
    return result;
}

// Decodes literals and length/distance pairs up to the end of the block.
// 0 at the end of the block, 1 for invalid or truncated data.
int decode_compressed_data(const DecodeEntry *literal_table, const DecodeEntry *distance_table,
                           int literal_bits, int distance_bits)
{
    // A table from lengths that are all 0 has no entries: any symbol that
    // needs it is invalid.
    if (literal_table == nullptr) return INFLATE_BAD_DATA;
    unsigned char *const window = output.history_window;
    const unsigned lbits = static_cast<unsigned>(literal_bits);
    const unsigned dbits = static_cast<unsigned>(distance_bits);
    Bits b = load_bits();
    unsigned pos = inflate.inflate_window_pos;

    for (;;) {
        if (pos <= FAST_WINDOW_LIMIT && input.buffer_count >= FAST_INPUT_BYTES &&
            input.compressed_left >= FAST_INPUT_BYTES) {
            FastResult r = decode_fast(b, pos, literal_table, distance_table, lbits, dbits);
            if (r == FAST_INVALID) return INFLATE_BAD_DATA;
            if (r == FAST_END_OF_BLOCK) break;
            continue;
        }

        // Careful path: one symbol.
        const DecodeEntry *e = decode_symbol(b, literal_table, lbits);
        if (e == nullptr || past_end(b)) return INFLATE_BAD_DATA;
        if (e->kind == KIND_LITERAL) {
            window[pos++] = static_cast<unsigned char>(e->base_value);
            if (pos == WINDOW_SIZE) {
                flush_window(WINDOW_SIZE);
                pos = 0;
            }
            continue;
        }
        if (e->kind == KIND_END_OF_BLOCK) break;
        const unsigned length = e->base_value + take(b, e->kind);
        if (distance_table == nullptr) return INFLATE_BAD_DATA;
        e = decode_symbol(b, distance_table, dbits);
        if (e == nullptr) return INFLATE_BAD_DATA;
        const unsigned distance = e->base_value + take(b, e->kind);
        if (past_end(b)) return INFLATE_BAD_DATA;
        if (distance > pos && !inflate.window_filled) return INFLATE_BAD_DATA;
        copy_match_wrapping(pos, distance, length);
    }

    store_bits(b);
    inflate.inflate_window_pos = pos;
    return INFLATE_OK;
}

// ---------------------------------------------------------------------------
// Blocks.

int decode_stored_block()
{
    unsigned char *const window = output.history_window;
    Bits b = load_bits();
    unsigned pos = inflate.inflate_window_pos;

    drop(b, b.count & 7);
    const unsigned length = take(b, 16);
    const unsigned complement = take(b, 16);
    if (past_end(b) || complement != (~length & 0xFFFF)) return INFLATE_BAD_DATA;

    unsigned left = length;
    // Whole bytes still in the bit buffer come first.
    while (left > 0 && b.count >= 8) {
        window[pos++] = static_cast<unsigned char>(take(b, 8));
        --left;
        if (past_end(b)) return INFLATE_BAD_DATA;
        if (pos == WINDOW_SIZE) {
            flush_window(WINDOW_SIZE);
            pos = 0;
        }
    }
    // Then straight from the input buffer, as far as it and the member go.
    while (left > 0) {
        if (input.buffer_count > 0 && input.compressed_left > 0) {
            uint32_t n = left;
            if (n > static_cast<uint32_t>(input.buffer_count)) n = static_cast<uint32_t>(input.buffer_count);
            if (n > static_cast<uint32_t>(input.compressed_left)) n = static_cast<uint32_t>(input.compressed_left);
            if (n > WINDOW_SIZE - pos) n = WINDOW_SIZE - pos;
            std::memcpy(window + pos, input.buffer_cursor, n);
            input.buffer_cursor += n;
            input.buffer_count -= static_cast<int32_t>(n);
            input.compressed_left -= static_cast<int32_t>(n);
            pos += n;
            left -= n;
        } else {
            const int byte = read_next_byte();
            if (byte < 0) return INFLATE_BAD_DATA;  // the data ends inside the block
            window[pos++] = static_cast<unsigned char>(byte);
            --left;
        }
        if (pos == WINDOW_SIZE) {
            flush_window(WINDOW_SIZE);
            pos = 0;
        }
    }

    store_bits(b);
    inflate.inflate_window_pos = pos;
    return INFLATE_OK;
}

int decode_fixed_block()
{
    if (inflate.fixed_literal_table == nullptr) {
        uint8_t *lengths = inflate.fixed_lengths;
        for (unsigned s = 0; s < LITERAL_LENGTH_CODES; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        inflate.fixed_literal_bits = 7;
        int status = build_decode_table(lengths, LITERAL_LENGTH_CODES, 257, length_base,
                                        length_extra, &inflate.fixed_literal_table,
                                        &inflate.fixed_literal_bits);
        if (status != TABLE_OK) {
            release_decode_table(inflate.fixed_literal_table);
            inflate.fixed_literal_table = nullptr;
            return status;
        }
        for (unsigned s = 0; s < 30; ++s) lengths[s] = 5;
        inflate.fixed_distance_bits = 5;
        // The 30 distance codes leave two 5-bit patterns unowned: status 1
        // is expected here.
        status = build_decode_table(lengths, 30, 0, distance_base, distance_extra,
                                    &inflate.fixed_distance_table, &inflate.fixed_distance_bits);
        if (status > TABLE_INCOMPLETE) {
            release_decode_table(inflate.fixed_literal_table);
            inflate.fixed_literal_table = nullptr;
            return status;
        }
    }
    return decode_compressed_data(inflate.fixed_literal_table, inflate.fixed_distance_table,
                                  inflate.fixed_literal_bits, inflate.fixed_distance_bits) != 0
               ? INFLATE_BAD_DATA
               : INFLATE_OK;
}

// Releases the tables of a dynamic block on every path out of it.
struct DynamicTables {
    DecodeEntry *code_length = nullptr;
    DecodeEntry *literal = nullptr;
    DecodeEntry *distance = nullptr;
    ~DynamicTables()
    {
        release_decode_table(code_length);
        release_decode_table(literal);
        release_decode_table(distance);
    }
};

int decode_dynamic_block()
{
    uint8_t *const lengths = inflate.code_lengths;
    DynamicTables tables;
    Bits b = load_bits();

    const unsigned literal_count = take(b, 5) + 257;
    const unsigned distance_count = take(b, 5) + 1;
    const unsigned code_length_count = take(b, 4) + 4;
    for (unsigned i = 0; i < 19; ++i)
        lengths[code_length_order[i]] = i < code_length_count ? static_cast<uint8_t>(take(b, 3)) : 0;
    if (past_end(b)) return INFLATE_BAD_DATA;

    int code_length_bits = 7;
    int status = build_decode_table(lengths, 19, 19, nullptr, nullptr, &tables.code_length,
                                    &code_length_bits);
    if (status != TABLE_OK) return status;
    if (tables.code_length == nullptr) return INFLATE_BAD_DATA;

    // Literal/length lengths followed by distance lengths; repeats may run
    // from the one list into the other.
    const unsigned total = literal_count + distance_count;
    unsigned previous = 0;
    for (unsigned i = 0; i < total;) {
        const DecodeEntry *e =
            decode_symbol(b, tables.code_length, static_cast<unsigned>(code_length_bits));
        if (e == nullptr) return INFLATE_BAD_DATA;
        const unsigned symbol = e->base_value;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            previous = symbol;
        } else {
            unsigned repeat;
            unsigned value = 0;
            if (symbol == 16) {
                repeat = 3 + take(b, 2);
                value = previous;
            } else if (symbol == 17) {
                repeat = 3 + take(b, 3);
            } else {
                repeat = 11 + take(b, 7);
            }
            if (symbol != 16) previous = 0;
            if (repeat > total - i) return INFLATE_BAD_DATA;
            std::memset(lengths + i, static_cast<int>(value), repeat);
            i += repeat;
        }
        if (past_end(b)) return INFLATE_BAD_DATA;
    }
    release_decode_table(tables.code_length);
    tables.code_length = nullptr;
    store_bits(b);

    int literal_bits = dynamic_literal_bits;
    status = build_decode_table(lengths, literal_count, 257, length_base, length_extra,
                                &tables.literal, &literal_bits);
    if (status == TABLE_INCOMPLETE && options.quiet_level <= 0) err_printf("(incomplete l-tree)  ");
    if (status != TABLE_OK) return status;

    int distance_bits = dynamic_distance_bits;
    status = build_decode_table(lengths + literal_count, distance_count, 0, distance_base,
                                distance_extra, &tables.distance, &distance_bits);
    if (status == TABLE_INCOMPLETE && options.quiet_level <= 0) err_printf("(incomplete d-tree)  ");
    if (status > TABLE_INCOMPLETE) return status;

    return decode_compressed_data(tables.literal, tables.distance, literal_bits, distance_bits) != 0
               ? INFLATE_BAD_DATA
               : INFLATE_OK;
}

// One block: the final-block flag goes to *last.
int decode_block(bool *last)
{
    Bits b = load_bits();
    need(b, 3);
    *last = (b.buffer & 1) != 0;
    const unsigned type = static_cast<unsigned>(b.buffer >> 1) & 3;
    drop(b, 3);
    store_bits(b);
    if (past_end(b)) return INFLATE_BAD_DATA;
    switch (type) {
    case 0:
        return decode_stored_block();
    case 1:
        return decode_fixed_block();
    case 2:
        return decode_dynamic_block();
    default:
        return INFLATE_BAD_CODE;
    }
}

}  // namespace

int inflate_member()
{
    inflate.inflate_window_pos = 0;
    inflate.inflate_bit_count = 0;
    inflate.inflate_bit_buffer = 0;
    inflate.bytes_past_end = 0;
    inflate.window_filled = false;
    bool last = false;
    do {
        const int status = decode_block(&last);
        if (status != INFLATE_OK) return status;
    } while (!last);
    // Bits left in the buffer and bytes after the final block are not
    // looked at.
    flush_window(inflate.inflate_window_pos);
    return INFLATE_OK;
}

int release_fixed_tables()
{
    if (inflate.fixed_literal_table != nullptr) {
        release_decode_table(inflate.fixed_distance_table);
        release_decode_table(inflate.fixed_literal_table);
        inflate.fixed_distance_table = nullptr;
        inflate.fixed_literal_table = nullptr;
    }
    return 0;
}
