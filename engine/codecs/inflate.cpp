// Inflate: decodes the Deflate data of one member (stored, fixed-code and
// dynamic-code blocks) into a 64 KiB window of its own, flushing each 32 KiB
// half through write_output_block whenever it fills and the rest once more at
// the end.  Owns InflateState, including the fixed-code tables that live for
// an engine run.
//
// Bits are consumed least significant first from a buffer as wide as a
// register (64 or 32 bits).  Codes are looked up in packed tables
// (InflateEntry) whose entries carry the base and the extra-bit count of a
// length or distance, so a symbol costs one lookup, two for the few codes
// longer than the first level.  Each symbol is decoded by one of two paths
// with the same results: a fast loop that loads a whole register of input
// bytes at a time straight from the input buffer while both the buffer and
// the member hold that many more bytes and the window has room for a whole
// match, and a careful path that fetches one byte at a time through
// read_next_byte and handles window flushes in the middle of a match.  Past the end of the member's
// data read_next_byte yields -1, whose bits are 1s; a stream that consumes any of them is cut
// short, and the member ends as invalid data at the next symbol.
#include "inflate.h"

#include <cstdlib>
#include <cstring>

#include "../engine.h"
#include "../extract/output.h"
#include "../input.h"
#include "bit_refill.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KEX_INFLATE_BMI2 1
#define KEX_FAST_INLINE inline __attribute__((always_inline))
static bool cpu_has_bmi2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2");
}
#else
#define KEX_INFLATE_BMI2 0
#define KEX_FAST_INLINE inline
static bool cpu_has_bmi2()
{
    return false;
}
#endif

// One copy of a function, which GCC would otherwise clone for each set of
// constant arguments: the table builder is called for five alphabets, and
// its copies would only add to the program's size.
#if defined(__GNUC__) && !defined(__clang__)
#define KEX_ONE_COPY __attribute__((noclone))
#else
#define KEX_ONE_COPY
#endif

InflateState inflate;
// Fills in the processor's feature when the program starts; the record
// itself is zero-initialized before that.
static const bool inflate_features_known = (inflate.use_bmi2 = cpu_has_bmi2(), true);

namespace
{

constexpr unsigned DEFLATE_WINDOW_SIZE = 32768;
constexpr unsigned MAX_MATCH = 258;

// Deflate64 (method 9) is Deflate with a 64 KiB window, length symbol 285
// meaning lengths 3..65538 (base 3, 16 extra bits) and distance symbols 30
// and 31 (14 extra bits each).  Every function below that depends on the
// variant takes it as the template parameter D64; the Deflate code is the
// D64 = false instance and is compiled as before.
constexpr unsigned DEFLATE64_WINDOW_SIZE = 65536;
static_assert(DEFLATE64_WINDOW_SIZE == INFLATE64_WINDOW_SIZE, "one size for the window");
//
// Both decode into a window of 64 KiB.  Deflate's is twice its distances'
// reach, and it is flushed by halves, each as it fills: the output blocks
// are the 32 KiB blocks of a 32 KiB window, while the bytes just past the
// position are always older than any distance reaches, so a match copy may
// store whole words past its end (see MATCH_OVERRUN).  Deflate64's window
// is its distances' reach and is flushed whole.
constexpr unsigned INFLATE_WINDOW_SIZE = 65536;
template <bool D64> constexpr unsigned window_size = INFLATE_WINDOW_SIZE;
template <bool D64>
constexpr unsigned flush_size = D64 ? DEFLATE64_WINDOW_SIZE : DEFLATE_WINDOW_SIZE;
static_assert(flush_size<false> == HISTORY_WINDOW_SIZE && flush_size<false> == DEFLATE_WINDOW_SIZE,
              "Deflate's output blocks are those of a window as long as its distances reach");
static_assert(flush_size<true> == window_size<true>, "Deflate64 flushes its whole window");

// Bytes a Deflate match copy may store past the match's end: it copies 64
// bytes (fewer where the distance is below 16) and then whole 16- or 8-byte
// pieces.  They lie before the end of the flush block (fast_window_limit)
// and hold bytes written more than 64 KiB - 258 - 64
// bytes ago, which no Deflate distance (at most 32 KiB) reaches, and the
// position passes them before the half they lie in is flushed.  Deflate64
// copies exactly: its distances reach the whole window.
template <bool D64> constexpr unsigned MATCH_OVERRUN = D64 ? 0 : 64;
static_assert(window_size<false> - MAX_MATCH - MATCH_OVERRUN<false> > DEFLATE_WINDOW_SIZE,
              "the bytes a Deflate copy overruns are older than its farthest distance");

// Deflate's window; Deflate64's is obtained at its first member.
unsigned char deflate_window[INFLATE_WINDOW_SIZE];

template <bool D64> inline unsigned char *window_of()
{
    if constexpr (D64)
        return inflate.deflate64_window;
    else
        return deflate_window;
}

// ---------------------------------------------------------------------------
// Constant tables (RFC 1951, section 3.2.5 and 3.2.7).

// Length symbols 257..285, then 286 and 287, which decode as invalid.
constexpr uint16_t length_base[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                      17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                      99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint16_t length_extra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distance symbols 0..29, then 30 and 31, which decode as invalid.
constexpr uint16_t distance_base[32] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr uint16_t distance_extra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// Order in which the code lengths of the code-length alphabet are sent.
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Each base continues the range of the symbol before it.
constexpr bool bases_follow_on(const uint16_t *base, const uint16_t *extra, int count, int skip)
{
    for (int i = 1; i < count; ++i)
        if (i != skip && base[i] != base[i - 1] + (1u << extra[i - 1]))
            return false;
    return true;
}
static_assert(bases_follow_on(length_base, length_extra, 28, -1), "length bases 257..284");
static_assert(length_base[28] == 258 && length_extra[28] == 0, "symbol 285 is length 258");
static_assert(bases_follow_on(distance_base, distance_extra, 30, -1), "distance bases");
static_assert(distance_base[29] + (1u << distance_extra[29]) - 1 == DEFLATE_WINDOW_SIZE,
              "the longest distance is the window size");

// Deflate64's symbols that differ: length symbol 285 and distances 30, 31.
constexpr uint16_t DEFLATE64_LENGTH_BASE = 3;
constexpr unsigned DEFLATE64_LENGTH_EXTRA = 16;
constexpr uint16_t deflate64_distance_base[2] = {32769, 49153};
constexpr unsigned DEFLATE64_DISTANCE_EXTRA = 14;
static_assert(distance_base[29] + (1u << distance_extra[29]) == deflate64_distance_base[0] &&
                  deflate64_distance_base[0] + (1u << DEFLATE64_DISTANCE_EXTRA) ==
                      deflate64_distance_base[1] &&
                  deflate64_distance_base[1] + (1u << DEFLATE64_DISTANCE_EXTRA) - 1 ==
                      DEFLATE64_WINDOW_SIZE,
              "Deflate64's distances continue Deflate's up to its window size");

// Window positions up to this distance before the end of the flush block
// they lie in leave room for a whole match of at most MAX_MATCH bytes and
// its overrun, so the fast loop never has to flush for one (Deflate64's
// longer matches go through the careful copy).
template <bool D64> constexpr unsigned FAST_ROOM = MAX_MATCH + MATCH_OVERRUN<D64> + 1;
template <bool D64> constexpr unsigned fast_window_limit(unsigned pos)
{
    return (pos | (flush_size<D64> - 1)) + 1 - FAST_ROOM<D64>;
}
static_assert(fast_window_limit<false>(0) + 3 < DEFLATE_WINDOW_SIZE &&
                  fast_window_limit<false>(DEFLATE_WINDOW_SIZE) + MAX_MATCH +
                          MATCH_OVERRUN<false> <=
                      INFLATE_WINDOW_SIZE &&
                  fast_window_limit<true>(0) + MAX_MATCH < INFLATE_WINDOW_SIZE,
              "three literals, or a match and its overrun, fit before a flush");

// The bits a refill guarantees: all but the last byte of the buffer.  With
// 64 bits a length/distance pair (at most 15 + 5 + 15 + 13 = 48 bits)
// needs one refill; with 32 bits the distance needs a second one, and a
// second-level distance code with its extra bits sometimes a third.  The
// input a pass of the fast loop may read follows (refill_margin): 8 bytes
// with 64 bits, 3 + 3 + 4 = 10 with 32.
//
// Deflate64's pair is longer: a length code of 15 bits with 16 extra, a
// distance code of 15 with 14, 60 bits.  With 64 bits a second refill
// before the distance (after the length's at most 31 bits, 56 - 31 = 25
// left would not hold 15 + 14) makes two per pass: 7 + 8 = 15 bytes.  With
// 32 bits the length's code bits are consumed first and a refill precedes
// its 16 extra bits (24 held cover them), then come the distance's two as
// for Deflate (8 + 14 = 22 at the first level; a second-level code of at
// most 7 bits with 14 extra, 21, after its own refill): four refills,
// 3 + 3 + 3 + 4 = 13 bytes.
constexpr unsigned BUFFER_BITS = 8 * sizeof(InflateBits);
constexpr unsigned REFILL_BITS = refill_bits<InflateBits>();
constexpr bool WIDE_BUFFER = BUFFER_BITS == 64;
template <bool D64>
constexpr unsigned FAST_REFILLS_PER_PASS = WIDE_BUFFER ? (D64 ? 2 : 1) : (D64 ? 4 : 3);
template <bool D64>
constexpr int32_t fast_input_bytes = refill_margin<InflateBits>(FAST_REFILLS_PER_PASS<D64>);
static_assert(!WIDE_BUFFER || 15 + 5 + 15 + 13 <= REFILL_BITS, "one refill covers a pair");
static_assert(15 + 5 <= REFILL_BITS && INFLATE_LITERAL_ROOT <= REFILL_BITS,
              "one refill covers a length with its extra bits");
static_assert(2 * INFLATE_LITERAL_ROOT <= REFILL_BITS,
              "one refill covers two literals of the first level");
static_assert(INFLATE_DISTANCE_ROOT + 13 <= REFILL_BITS,
              "one refill covers a first-level distance with its extra bits");
static_assert(!WIDE_BUFFER || (15 + DEFLATE64_LENGTH_EXTRA <= REFILL_BITS &&
                               15 + DEFLATE64_DISTANCE_EXTRA <= REFILL_BITS),
              "with 64 bits, one refill covers a Deflate64 length, and one its distance");
static_assert(DEFLATE64_LENGTH_EXTRA <= REFILL_BITS &&
                  INFLATE_DISTANCE_ROOT + DEFLATE64_DISTANCE_EXTRA <= REFILL_BITS &&
                  INFLATE_MAX_CODE - INFLATE_DISTANCE_ROOT + DEFLATE64_DISTANCE_EXTRA <=
                      REFILL_BITS,
              "one refill covers Deflate64's length extra bits, and each distance level");

// ---------------------------------------------------------------------------
// Bit access.

struct Bits {
    InflateBits buffer;
    unsigned count;
};

inline Bits load_bits()
{
    return Bits{inflate.inflate_bit_buffer, inflate.inflate_bit_count};
}

inline void store_bits(const Bits &b)
{
    inflate.inflate_bit_buffer = b.buffer;
    inflate.inflate_bit_count = b.count;
}

// Makes n (at most REFILL_BITS + 1) bits available, one byte at a time.  A
// -1 from read_next_byte sets every bit from the count upward.
inline void need(Bits &b, unsigned n)
{
    while (b.count < n) {
        int byte = read_next_byte();
        if (byte < 0)
            ++inflate.bytes_past_end;
        b.buffer |= static_cast<InflateBits>(static_cast<intptr_t>(byte)) << b.count;
        b.count += 8;
    }
}

// Tops b up with one branchless refill (refill_without_branch) straight
// from the input buffer while it and the member hold a whole word more;
// else leaves it to need, one byte at a time.  b.count is below the word's
// width, and the bits above it are zero or the stream's own, as need and
// drop leave them: need ORs the byte at the cursor in at b.count, which is
// where the refill put its bits.
inline void refill_from_buffer(Bits &b)
{
    constexpr int32_t WORD_BYTES = sizeof(InflateBits);
    if (input.buffer_count < WORD_BYTES || input.compressed_left < WORD_BYTES)
        return;
    const unsigned char *cursor = input.buffer_cursor;
    refill_without_branch(b.buffer, b.count, cursor);
    const int32_t taken = static_cast<int32_t>(cursor - input.buffer_cursor);
    input.buffer_cursor += taken;
    input.buffer_count -= taken;
    input.compressed_left -= taken;
}

inline uint32_t peek(const Bits &b, unsigned n)
{
    return static_cast<uint32_t>(b.buffer) & bit_masks[n];
}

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
inline bool past_end(const Bits &b)
{
    return b.count < 8u * inflate.bytes_past_end;
}

// ---------------------------------------------------------------------------
// Packed tables.

constexpr InflateEntry ENTRY_INVALID = 1u << 12;
constexpr InflateEntry ENTRY_LINK = 1u << 13;
constexpr InflateEntry ENTRY_END = 1u << 14;
constexpr InflateEntry ENTRY_LITERAL = 1u << 15;
// An invalid entry consumes one bit, which keeps every entry's count above
// zero; the decoder stops at it anyway.
constexpr InflateEntry INVALID_ENTRY = ENTRY_INVALID | (1u << 8) | 1u;

constexpr unsigned entry_total(InflateEntry e)
{
    return e & 0xFF;
}
constexpr unsigned entry_code_bits(InflateEntry e)
{
    return (e >> 8) & 0xF;
}
constexpr unsigned entry_value(InflateEntry e)
{
    return e >> 16;
}

constexpr InflateEntry leaf_entry(unsigned value, unsigned code_bits, unsigned extra_bits,
                                  InflateEntry flags)
{
    return (static_cast<InflateEntry>(value) << 16) | flags | (code_bits << 8) |
           (code_bits + extra_bits);
}
static_assert(entry_value(leaf_entry(24577, 15, 13, 0)) == 24577 &&
                  entry_total(leaf_entry(24577, 15, 13, 0)) == 28,
              "the largest distance entry keeps its fields apart");

// The alphabets a table can be built for.
enum Alphabet { LITERAL_LENGTH, DISTANCE, CODE_LENGTH, LITERAL_LENGTH64, DISTANCE64 };

// The entry of symbol s of an alphabet whose code has code_bits bits at
// its level.
constexpr InflateEntry symbol_entry(Alphabet alphabet, unsigned s, unsigned code_bits)
{
    switch (alphabet) {
    case LITERAL_LENGTH64:
        if (s == 285)
            return leaf_entry(DEFLATE64_LENGTH_BASE, code_bits, DEFLATE64_LENGTH_EXTRA, 0);
        [[fallthrough]];
    case LITERAL_LENGTH:
        if (s < 256)
            return leaf_entry(s, code_bits, 0, ENTRY_LITERAL);
        if (s == 256)
            return leaf_entry(0, code_bits, 0, ENTRY_END);
        if (length_extra[s - 257] > 13)
            return INVALID_ENTRY;
        return leaf_entry(length_base[s - 257], code_bits, length_extra[s - 257], 0);
    case DISTANCE64:
        if (s == 30 || s == 31)
            return leaf_entry(deflate64_distance_base[s - 30], code_bits, DEFLATE64_DISTANCE_EXTRA,
                              0);
        [[fallthrough]];
    case DISTANCE:
        if (distance_extra[s] > 13)
            return INVALID_ENTRY;
        return leaf_entry(distance_base[s], code_bits, distance_extra[s], 0);
    default:
        return leaf_entry(s, code_bits, 0, ENTRY_LITERAL);
    }
}

// The entries of every symbol of an alphabet without their code bits: a
// code of L bits at its level adds L to the code-bit field and to the bits
// consumed (L * 0x101).  An invalid symbol's entry consumes its code bits,
// at least one.  Filled when the program starts (constant tables would
// take their room in the program file), with the first level of a distance
// table without codes, every entry invalid.
constexpr InflateEntry CODE_BITS_UNIT = 0x101;
static_assert(symbol_entry(LITERAL_LENGTH, 280, 0) + 15 * CODE_BITS_UNIT ==
                      symbol_entry(LITERAL_LENGTH, 280, 15) &&
                  symbol_entry(DISTANCE, 29, 0) + 15 * CODE_BITS_UNIT ==
                      symbol_entry(DISTANCE, 29, 15) &&
                  symbol_entry(LITERAL_LENGTH64, 285, 0) + 7 * CODE_BITS_UNIT ==
                      symbol_entry(LITERAL_LENGTH64, 285, 7),
              "an entry is its symbol's entry plus its code bits");

struct EntryTables {
    InflateEntry literal_length[LITERAL_LENGTH_CODES];
    InflateEntry literal_length64[LITERAL_LENGTH_CODES];
    InflateEntry distance[DISTANCE_CODES];
    InflateEntry distance64[DISTANCE_CODES];
    InflateEntry code_length[CODE_LENGTH_CODES];
    InflateEntry no_distance_codes[1u << INFLATE_DISTANCE_ROOT];
};
EntryTables entry_tables;

void fill_symbol_entries(InflateEntry *entries, Alphabet alphabet, unsigned count)
{
    for (unsigned s = 0; s < count; ++s) {
        const InflateEntry e = symbol_entry(alphabet, s, 0);
        entries[s] = e == INVALID_ENTRY ? ENTRY_INVALID : e;
    }
}

bool fill_entry_tables()
{
    fill_symbol_entries(entry_tables.literal_length, LITERAL_LENGTH, LITERAL_LENGTH_CODES);
    fill_symbol_entries(entry_tables.literal_length64, LITERAL_LENGTH64, LITERAL_LENGTH_CODES);
    fill_symbol_entries(entry_tables.distance, DISTANCE, DISTANCE_CODES);
    fill_symbol_entries(entry_tables.distance64, DISTANCE64, DISTANCE_CODES);
    fill_symbol_entries(entry_tables.code_length, CODE_LENGTH, CODE_LENGTH_CODES);
    for (InflateEntry &e : entry_tables.no_distance_codes)
        e = INVALID_ENTRY;
    return true;
}
const bool entry_tables_filled = fill_entry_tables();

inline const InflateEntry *symbol_entries(Alphabet alphabet)
{
    switch (alphabet) {
    case LITERAL_LENGTH:
        return entry_tables.literal_length;
    case LITERAL_LENGTH64:
        return entry_tables.literal_length64;
    case DISTANCE:
        return entry_tables.distance;
    case DISTANCE64:
        return entry_tables.distance64;
    default:
        return entry_tables.code_length;
    }
}

// Builds the packed table of count code lengths (0 = no code, else 1..15)
// into entries, with a first level of at most max_root bits (root_bits,
// the careful path's lookup width) whose entries repeat up to 2^max_root,
// so that the fast loop looks every code up with max_root bits.  The status
// is that of build_decode_table for the same lengths: over-subscribed
// lengths give TABLE_OVERSUBSCRIBED; unowned patterns give
// TABLE_INCOMPLETE, except for a single code of one bit, and decode as
// invalid entries.  When every length is 0 the table has no entries.
KEX_ONE_COPY int build_packed_table(const uint8_t *lengths, unsigned count, Alphabet alphabet,
                                    InflateEntry *entries, unsigned max_root, InflateTable *table)
{
    table->entries = nullptr;
    table->root_bits = 0;
    unsigned length_count[INFLATE_MAX_CODE + 1] = {};
    // A length above 15 sets a bit above them in every_bit (and is counted
    // at its low bits before the table is refused).
    unsigned every_bit = 0;
    for (unsigned s = 0; s < count; ++s) {
        every_bit |= lengths[s];
        ++length_count[lengths[s] & INFLATE_MAX_CODE];
    }
    static_assert((INFLATE_MAX_CODE & (INFLATE_MAX_CODE + 1)) == 0, "15 is a mask");
    if (every_bit > INFLATE_MAX_CODE)
        return TABLE_OVERSUBSCRIBED;
    if (length_count[0] == count)
        return TABLE_OK;
    unsigned shortest = 1;
    while (length_count[shortest] == 0)
        ++shortest;
    unsigned longest = INFLATE_MAX_CODE;
    while (length_count[longest] == 0)
        --longest;

    // Code space: what is left at the longest length belongs to no symbol.
    const int32_t free_patterns = spare_patterns(length_count, shortest, longest);
    if (free_patterns < 0)
        return TABLE_OVERSUBSCRIBED;
    const int status = free_patterns > 0 && longest != 1 ? TABLE_INCOMPLETE : TABLE_OK;
    // An incomplete literal/length code fails the block: no table needed.
    if (status == TABLE_INCOMPLETE && (alphabet == LITERAL_LENGTH || alphabet == LITERAL_LENGTH64))
        return status;

    // Symbols sorted by code length, and by symbol within a length: the
    // canonical order.  The unused symbols go after them all, unread.
    uint16_t sorted[LITERAL_LENGTH_CODES];
    unsigned offset[INFLATE_MAX_CODE + 2];
    offset[1] = 0;
    for (unsigned length = 1; length <= INFLATE_MAX_CODE; ++length)
        offset[length + 1] = offset[length] + length_count[length];
    offset[0] = offset[INFLATE_MAX_CODE + 1];
    unsigned s = 0;
    if (2 * length_count[0] > count) {
        // Most symbols have no code (the bytes a text never holds, say):
        // eight of them in a row are passed over at once.  Where few are
        // unused, the test would only cost its mispredictions.
        for (; s + 8 <= count; s += 8) {
            uint64_t eight;
            std::memcpy(&eight, lengths + s, sizeof eight);
            if (eight == 0)
                continue;
            for (unsigned k = s; k < s + 8; ++k)
                sorted[offset[lengths[k]]++] = static_cast<uint16_t>(k);
        }
    }
    for (; s < count; ++s)
        sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    const InflateEntry *const symbol_entry_of = symbol_entries(alphabet);

    const unsigned root = longest < max_root ? longest : max_root;
    const uint32_t root_size = 1u << root;
    const uint32_t first_level_size = 1u << max_root;
    // A complete code writes every entry; only an incomplete one leaves
    // patterns that must read as invalid.
    const bool complete = free_patterns == 0;
    // The first level grows with the code lengths: while the codes of
    // length L are placed, it is 2^L entries wide and each takes the one
    // entry at its index.  Doubling it (a copy of its first half into the
    // second) then repeats every entry at each index whose low bits are its
    // code, which is where a longer first level needs it; the copies are
    // whole blocks, where placing each code at all its indices would take
    // 2^(root - L) single stores.  It starts at the shortest length with
    // every entry invalid, which stays so for the patterns no code owns.
    uint32_t filled = 0;
    auto grow_first_level = [&](uint32_t size) {
        if (filled == 0) {
            filled = size < root_size ? size : root_size;
            if (shortest > root)
                filled = root_size;
            for (uint32_t i = 0; i < filled; ++i)
                entries[i] = INVALID_ENTRY;
        }
        for (; filled < size; filled *= 2)
            std::memcpy(entries + filled, entries, filled * sizeof *entries);
    };

    // Walk the codes in canonical order.  reversed is the next code of the
    // current length with its first bit lowest, which is the index form:
    // the canonical "add one" carries from bit length - 1 downwards, and a
    // longer length appends a 0 after the last bit, which leaves the value
    // as it is.  Codes longer than the first level share a sub-table per
    // first-level pattern; they come in a row, since codes with a common
    // prefix are consecutive in canonical order.
    uint32_t reversed = 0;
    unsigned next = 0;
    uint32_t table_end = first_level_size;
    uint32_t current_prefix = ~0u;
    uint32_t sub_start = 0;
    unsigned sub_bits = 0;
    // The next code of a length, in index form: the lowest of the length's
    // bits that is 0, counting from its last bit, becomes 1 and the bits
    // after it 0 (none is 0 after the last code).
    auto next_code = [](uint32_t code, unsigned length) -> uint32_t {
        const uint32_t zeros = ~code & ((1u << length) - 1);
        if (zeros == 0)
            return 0;
        const uint32_t bit = 1u << (31 - __builtin_clz(zeros));
        return (code & (bit - 1)) | bit;
    };
    for (unsigned length = shortest; length <= longest; ++length) {
        grow_first_level(length <= root ? 1u << length : root_size);
        if (length <= root) {
            const InflateEntry code_bits = length * CODE_BITS_UNIT;
            for (unsigned k = 0; k < length_count[length]; ++k) {
                entries[reversed] = symbol_entry_of[sorted[next++]] + code_bits;
                reversed = next_code(reversed, length);
            }
            continue;
        }
        for (unsigned k = 0; k < length_count[length]; ++k) {
            const unsigned symbol = sorted[next++];
            const uint32_t prefix = reversed & (root_size - 1);
            if (prefix != current_prefix) {
                // A new sub-table, as wide as the codes that share this
                // prefix need: widen it while the codes of the next
                // lengths cannot fill the patterns left over.
                current_prefix = prefix;
                sub_bits = length - root;
                // Codes of this length not yet placed, then all of the
                // longer ones.
                int32_t patterns = (1 << sub_bits) - static_cast<int32_t>(length_count[length] - k);
                while (patterns > 0 && root + sub_bits < longest) {
                    ++sub_bits;
                    patterns = 2 * patterns - static_cast<int32_t>(length_count[root + sub_bits]);
                }
                sub_start = table_end;
                table_end += 1u << sub_bits;
                if (!complete)
                    for (uint32_t i = sub_start; i < table_end; ++i)
                        entries[i] = INVALID_ENTRY;
                entries[prefix] = (sub_start << 16) | ENTRY_LINK | (sub_bits << 8) | root;
            }
            const unsigned code_bits = length - root;
            const InflateEntry e = symbol_entry_of[symbol] + code_bits * CODE_BITS_UNIT;
            for (uint32_t i = reversed >> root; i < (1u << sub_bits); i += 1u << code_bits)
                entries[sub_start + i] = e;
            reversed = next_code(reversed, length);
        }
    }
    // Codes shorter than max_root: their entries repeat up to its width.
    grow_first_level(first_level_size);
    table->entries = entries;
    table->root_bits = root;
    return status;
}

// Flushes the count bytes of the window from start.
template <bool D64> inline void flush_window(unsigned start, unsigned count)
{
    // The result is not looked at: after a failed write the output stage
    // discards the member's later blocks itself.
    write_output_block(window_of<D64>() + start, count, 0);
    if (count == flush_size<D64>)
        inflate.window_filled = true;
}

// After output up to pos: flushes the block that pos completes, if any,
// and returns the position, 0 again at the window's end.
template <bool D64> inline unsigned flush_if_full(unsigned pos)
{
    if ((pos & (flush_size<D64> - 1)) == 0) {
        flush_window<D64>(pos - flush_size<D64>, flush_size<D64>);
        if (pos == window_size<D64>)
            pos = 0;
    }
    return pos;
}

// The room left before the end of the flush block pos lies in.
template <bool D64> inline unsigned room_to_flush(unsigned pos)
{
    return flush_size<D64> - (pos & (flush_size<D64> - 1));
}

// ---------------------------------------------------------------------------
// Match copies.

inline void copy8(unsigned char *dst, const unsigned char *src)
{
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

// The two pieces never overlap: the copy that calls it reads at least 16
// bytes behind the store, or from a source that wraps to the window's end,
// far ahead of it.
inline void copy16(unsigned char *dst, const unsigned char *src)
{
#if defined(__i386__)
    // Through a local array, GCC keeps the array on the 32-bit stack: four
    // more stores per piece.
    std::memcpy(dst, src, 16);
#else
    unsigned char v[16];
    std::memcpy(v, src, 16);
    std::memcpy(dst, v, 16);
#endif
}

inline void copy4(unsigned char *dst, const unsigned char *src)
{
    uint32_t v;
    std::memcpy(&v, src, 4);
    std::memcpy(dst, &v, 4);
}

// Copies length (3..258) bytes from src to dst = src + distance inside the
// window, byte after byte in effect: where the two overlap, the copy
// repeats the last distance bytes.  Writes nothing past dst + length.  A
// source at least 8 bytes ahead of dst (a distance that wraps to the
// window's end) takes the 8-byte path too: dst - src is then huge.
inline void copy_match_exact(unsigned char *dst, const unsigned char *src, unsigned length)
{
    const std::size_t distance = static_cast<std::size_t>(dst - src);
    if (distance >= 8) {
        // Every 8-byte load reads bytes that are already final: the
        // source runs at least 8 bytes behind the destination.
        if (length >= 8) {
            unsigned char *const end = dst + length;
            const unsigned char *const source_end = src + length;
            do {
                copy8(dst, src);
                dst += 8;
                src += 8;
            } while (dst + 8 <= end);
            if (dst < end)
                copy8(end - 8, source_end - 8);
        } else if (length >= 4) {
            copy4(dst, src);
            copy4(dst + length - 4, src + length - 4);
        } else {
            // Three bytes, the shortest match.
            uint16_t v;
            std::memcpy(&v, src, 2);
            std::memcpy(dst, &v, 2);
            dst[2] = src[2];
        }
    } else if (distance == 1) {
        // A run of one byte: whole words of it, the last one ending at the
        // run's end (runs are short, and a call to memset costs more).
        const uint64_t run = 0x0101010101010101u * *src;
        if (length >= 8) {
            unsigned char *const end = dst + length;
            do {
                std::memcpy(dst, &run, 8);
                dst += 8;
            } while (dst + 8 <= end);
            if (dst < end)
                std::memcpy(end - 8, &run, 8);
        } else if (length >= 4) {
            std::memcpy(dst, &run, 4);
            std::memcpy(dst + length - 4, &run, 4);
        } else {
            while (length-- > 0)
                *dst++ = static_cast<unsigned char>(run);
        }
    } else {
        while (length-- > 0)
            *dst++ = *src++;
    }
}

// The 16-byte pieces the copy stores before it looks at the length: four on
// 64-bit processors, whose vector registers move a piece at once; one on
// 32-bit ones, where a piece takes four moves, except in the 32-bit fast
// loop compiled for processors with BMI2, which all have SSE2's vector
// registers (FAST_PIECES).
constexpr unsigned FIRST_PIECES = sizeof(void *) == 8 ? 4 : 1;
template <bool BMI2> constexpr unsigned FAST_PIECES = BMI2 ? 4 : FIRST_PIECES;
static_assert(16 * FAST_PIECES<true> <= MATCH_OVERRUN<false> &&
                  16 * FAST_PIECES<false> <= MATCH_OVERRUN<false>,
              "the first pieces' overrun");

// The smallest multiple of each distance 1..7 that is at least 8: a byte
// that many bytes back equals the byte a distance back, and a whole word
// loaded from there holds only bytes already stored.
constexpr uint8_t whole_word_period[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Deflate's match copy in the fast loop: copies length (3..258) bytes from
// src to dst = src + distance, byte after byte in effect, in whole 16- or
// 8-byte pieces, storing up to MATCH_OVERRUN bytes past dst + length (see
// there).
// A source ahead of dst (a distance that wraps to the window's end) lies at
// least 32 KiB - 258 bytes ahead: dst - src is then huge, and the words
// read there hold none of the bytes stored.
template <unsigned PIECES = FIRST_PIECES>
inline void copy_match_overrun(unsigned char *dst, const unsigned char *src, unsigned length)
{
    unsigned char *const end = dst + length;
    const std::size_t distance = static_cast<std::size_t>(dst - src);
    if (distance >= 16) {
        // Each 16-byte piece's source runs at least 16 bytes behind the
        // store, so every load reads bytes that are final.  Most matches
        // are short: the first pieces go without a test of the length.
        for (unsigned i = 0; i < PIECES; ++i)
            copy16(dst + 16 * i, src + 16 * i);
        if (length > 16 * PIECES) {
            dst += 16 * PIECES;
            src += 16 * PIECES;
            do {
                copy16(dst, src);
                dst += 16;
                src += 16;
            } while (dst < end);
        }
    } else if (distance >= 8) {
        // The same with 8-byte words.
        copy8(dst, src);
        copy8(dst + 8, src + 8);
        copy8(dst + 16, src + 16);
        copy8(dst + 24, src + 24);
        if (length > 32) {
            dst += 32;
            src += 32;
            do {
                copy8(dst, src);
                dst += 8;
                src += 8;
            } while (dst < end);
        }
    } else if (distance == 1) {
        // A run of one byte: whole words of it.
        const uint64_t run = 0x0101010101010101u * *src;
        std::memcpy(dst, &run, 8);
        std::memcpy(dst + 8, &run, 8);
        for (dst += 16; dst < end; dst += 8)
            std::memcpy(dst, &run, 8);
    } else {
        // Distances 2..7: the first 8 bytes one by one, then whole words
        // from a multiple of the distance back that is at least 8, which
        // repeats the same bytes.
        for (unsigned i = 0; i < 8; ++i)
            dst[i] = src[i];
        const std::size_t period = whole_word_period[distance];
        for (dst += 8; dst < end; dst += 8)
            copy8(dst, dst - period);
    }
}

// The general match copy: source and destination may each wrap around the
// window end, and the window is flushed whenever the position reaches it.
// Callers have refused distances that reach before the member's first
// byte (see window_filled).  Returns the new position.
template <bool D64> unsigned copy_match_wrapping(unsigned pos, unsigned distance, unsigned length)
{
    constexpr unsigned WINDOW_SIZE = window_size<D64>;
    unsigned char *const window = window_of<D64>();
    unsigned source = pos - distance;
    while (length > 0) {
        source &= WINDOW_SIZE - 1;
        unsigned chunk = WINDOW_SIZE - source;
        if (chunk > room_to_flush<D64>(pos))
            chunk = room_to_flush<D64>(pos);
        if (chunk > length)
            chunk = length;
        if (pos - source >= chunk) {
            // No overlap within the chunk, or the source lies ahead of the
            // destination: a forward move gives the byte-wise result.
            std::memmove(window + pos, window + source, chunk);
        } else {
            for (unsigned i = 0; i < chunk; ++i)
                window[pos + i] = window[source + i];
        }
        pos += chunk;
        source += chunk;
        length -= chunk;
        pos = flush_if_full<D64>(pos);
    }
    return pos;
}

// ---------------------------------------------------------------------------
// Compressed data of a fixed or dynamic block.

enum FastResult { FAST_CONTINUE, FAST_END_OF_BLOCK, FAST_INVALID };

inline uint32_t low_bits(InflateBits buffer, unsigned n)
{
    return static_cast<uint32_t>(buffer) & ((1u << n) - 1);
}

// The length or distance of a leaf entry with its extra bits, the low bits
// of buffer.  The shift takes bits 8..12 of the entry, the code bits and
// the invalid flag, clear in a leaf: a shift count of five bits, which
// x86's shifts take from the register as it is.
inline unsigned leaf_value(InflateEntry e, InflateBits buffer)
{
    return entry_value(e) + (low_bits(buffer, entry_total(e)) >> ((e >> 8) & 31));
}

// The fast loop.  Entry assumptions: at least FAST_INPUT_BYTES bytes left
// both in the input buffer and in the member, at most REFILL_BITS bits held,
// and pos at most fast_window_limit(pos).  Every pass starts with them holding
// and leaves the input layer's cursor, buffer_count and compressed_left
// exact for the bytes it took.
//
// Input: a pass refills (refill_without_branch) before its first symbol
// and, with a 32-bit buffer, again before the distance and once more when
// a second-level distance code and its extra bits outrun what is held:
// FAST_REFILLS_PER_PASS refills, each reading one word at the cursor and
// moving it by at most one byte less.  The last refill of a pass so reads
// no byte beyond cursor + FAST_INPUT_BYTES (refill_margin: 8 bytes with
// 64 bits, 3 + 3 + 4 with 32), all of them the member's bytes in the input
// buffer.  Bits: a refill leaves at least REFILL_BITS bits, 56 or 24; a
// literal or a length takes at most 15 + 5 of them, a distance 15 + 13
// (8 + 13 at the first level, 7 + 13 at the second, after the first level's
// 8 bits are gone: 16 left), so each field finds its bits held.
// Output: a pass starts at a window position of at most fast_window_limit
// and writes at most three literals or one match of at most 258 bytes and
// its MATCH_OVERRUN, all before the end of the flush block that position
// lies in (the overrun may reach into the next one, not past the window);
// Deflate64's copy_match_exact stores nothing past a match.
//
// Deflate64 (D64): a length takes at most 15 + 16 bits and a distance
// 15 + 14.  With 64 bits a second refill precedes the distance (56 - 31 =
// 25 left would not always hold it): two refills, 7 + 8 = 15 bytes.  With
// 32 bits a length's code bits go first and a refill precedes its 16 extra
// bits, and the distance's refills are Deflate's (8 + 14 and, after the
// first level's 8 bits, 7 + 14, each within 24): four refills, 3 + 3 + 3 +
// 4 = 13 bytes (fast_input_bytes).  A match longer than 258 bytes goes
// through copy_match_wrapping, which flushes the window as it fills; the
// pass then ends unless the position is again at most fast_window_limit.
template <bool D64, bool BMI2>
KEX_FAST_INLINE FastResult decode_fast_body(Bits &b, unsigned &position,
                                            const InflateTable &literals,
                                            const InflateTable &distances)
{
    constexpr unsigned WINDOW_SIZE = window_size<D64>;
    constexpr int32_t FAST_INPUT_BYTES = fast_input_bytes<D64>;
    unsigned char *const window = window_of<D64>();
    // A local copy: stores into the window could alias the caller's.
    // The output goes through a pointer, out, at window + pos.
    unsigned char *out = window + position;
    const unsigned char *out_limit = window + fast_window_limit<D64>(position);
    const unsigned char *in = input.buffer_cursor;
    const int32_t available = input_available();
    const unsigned char *const last_load = in + (available - FAST_INPUT_BYTES);
    const InflateEntry *const literal_table = literals.entries;
    // Without distance codes every length is invalid.  With 64 bits the
    // lookup in a table of invalid entries says so; with 32 the pass stops
    // before the refill that precedes the distance.
    const bool distances_missing = distances.entries == nullptr;
    const InflateEntry *const distance_table =
        distances_missing ? entry_tables.no_distance_codes : distances.entries;
    // Every table's first level is as wide as its alphabet's root: one
    // constant mask each (see build_packed_table).
    constexpr uint32_t literal_mask = (1u << INFLATE_LITERAL_ROOT) - 1;
    constexpr uint32_t distance_mask = (1u << INFLATE_DISTANCE_ROOT) - 1;
    InflateBits buffer = b.buffer;
    unsigned count = b.count;
    FastResult result = FAST_CONTINUE;

    // count holds the number of valid bits in its low byte only: an entry
    // is consumed by subtracting the whole entry, whose low byte is its
    // bits (borrows only reach the bits above).  The refill is
    // refill_without_branch on that byte.
    auto refill = [&] {
        buffer |= load_little_endian<InflateBits>(in) << (count & (BUFFER_BITS - 1));
        in += ((BUFFER_BITS - 1 - count) & (BUFFER_BITS - 1)) >> 3;
        count |= BUFFER_BITS - 8;
    };
    auto consume = [&](unsigned n) {
        buffer >>= n;
        count -= n;
    };
    auto consume_entry = [&](InflateEntry e) {
        buffer >>= entry_total(e);
        count -= e;
    };

    do {
        refill();
        InflateEntry e = literal_table[static_cast<uint32_t>(buffer) & literal_mask];
        if (e & ENTRY_LITERAL) {
            consume_entry(e);
            *out++ = static_cast<unsigned char>(entry_value(e));
            if (WIDE_BUFFER) {
                // One literal of the first level used at most 11 of the 56
                // bits, two at most 22: up to two more that resolve in the
                // first level need no refill.
                e = literal_table[static_cast<uint32_t>(buffer) & literal_mask];
                if (e & ENTRY_LITERAL) {
                    consume_entry(e);
                    *out++ = static_cast<unsigned char>(entry_value(e));
                    e = literal_table[static_cast<uint32_t>(buffer) & literal_mask];
                    if (e & ENTRY_LITERAL) {
                        consume_entry(e);
                        *out++ = static_cast<unsigned char>(entry_value(e));
                    }
                }
            } else {
                // With 32 bits, the 13 left of 24 after one literal hold the
                // first level of one more.
                e = literal_table[static_cast<uint32_t>(buffer) & literal_mask];
                if (e & ENTRY_LITERAL) {
                    consume_entry(e);
                    *out++ = static_cast<unsigned char>(entry_value(e));
                }
            }
            continue;
        }
        if (e & (ENTRY_LINK | ENTRY_END | ENTRY_INVALID)) {
            // The rare entries, behind one test: a code longer than the
            // first level (a literal of the sub-table is the pass's only
            // one), the end of the block and an invalid code.
            if (e & ENTRY_LINK) {
                consume_entry(e);
                e = literal_table[entry_value(e) + low_bits(buffer, entry_code_bits(e))];
                if (e & ENTRY_LITERAL) {
                    consume_entry(e);
                    *out++ = static_cast<unsigned char>(entry_value(e));
                    continue;
                }
            }
            if (e & (ENTRY_END | ENTRY_INVALID)) {
                if (e & ENTRY_END) {
                    consume_entry(e);
                    result = FAST_END_OF_BLOCK;
                } else {
                    result = FAST_INVALID;
                }
                break;
            }
        }
        unsigned length;
        if (D64 && !WIDE_BUFFER) {
            // Up to 16 extra bits: the code's bits go first, then a refill.
            const unsigned extra = entry_total(e) - entry_code_bits(e);
            consume(entry_code_bits(e));
            refill();
            length = entry_value(e) + low_bits(buffer, extra);
            consume(extra);
        } else {
            length = leaf_value(e, buffer);
            consume_entry(e);
        }

        if (!WIDE_BUFFER) {
            if (distances_missing) {
                result = FAST_INVALID;
                break;
            }
            refill();
        } else if (D64) {
            refill();
        }
        e = distance_table[static_cast<uint32_t>(buffer) & distance_mask];
        if (e & ENTRY_LINK) {
            consume_entry(e);
            e = distance_table[entry_value(e) + low_bits(buffer, entry_code_bits(e))];
            // A long distance code with many extra bits can outrun what a
            // 32-bit refill holds.
            if (!WIDE_BUFFER && entry_total(e) > (count & 0xFF))
                refill();
        }
        if (e & ENTRY_INVALID) {
            result = FAST_INVALID;
            break;
        }
        const unsigned distance = leaf_value(e, buffer);
        consume_entry(e);

        if (D64 && length > MAX_MATCH) {
            // A Deflate64 match longer than any of Deflate's may not fit
            // before the window's end: the careful copy flushes as it goes.
            const unsigned pos = static_cast<unsigned>(out - window);
            if (distance > pos && !inflate.window_filled) {
                result = FAST_INVALID;
                break;
            }
            const unsigned next = copy_match_wrapping<D64>(pos, distance, length);
            out = window + next;
            out_limit = window + fast_window_limit<D64>(next);
            continue;
        }
        if (distance <= static_cast<std::size_t>(out - window)) {
            if constexpr (D64)
                copy_match_exact(out, out - distance, length);
            else
                copy_match_overrun<FAST_PIECES<BMI2>>(out, out - distance, length);
            out += length;
        } else if (!inflate.window_filled) {
            // Before the member's first byte: the window holds an earlier
            // member's data there, which a sound stream never refers to.
            result = FAST_INVALID;
            break;
        } else {
            // The source wraps to the window's end (distance <= 32768, so
            // it lies at or after the destination).
            const unsigned pos = static_cast<unsigned>(out - window);
            const unsigned source = pos + WINDOW_SIZE - distance;
            if (!D64 && source + length + MATCH_OVERRUN<D64> <= WINDOW_SIZE) {
                // At least 32 KiB - 258 bytes ahead: the overrun's loads
                // stay inside the window and apart from the stores.
                copy_match_overrun<FAST_PIECES<BMI2>>(out, window + source, length);
                out += length;
            } else if (source + length <= WINDOW_SIZE && source - pos >= 8) {
                // The source lies at least 8 bytes ahead: no 8-byte step
                // reads a byte this copy has stored.
                copy_match_exact(out, window + source, length);
                out += length;
            } else if (source + length <= WINDOW_SIZE) {
                std::memmove(out, window + source, length);
                out += length;
            } else {
                out = window + copy_match_wrapping<D64>(pos, distance, length);
            }
        }
    } while (in <= last_load && out <= out_limit);

    position = static_cast<unsigned>(out - window);
    const int32_t taken = static_cast<int32_t>(in - input.buffer_cursor);
    input.buffer_cursor += taken;
    input.buffer_count -= taken;
    input.compressed_left -= taken;
    // Keep only the valid bits, so that byte-wise fetching can OR in above.
    count &= 0xFF;
    b.buffer = count < BUFFER_BITS ? buffer & ((InflateBits{1} << count) - 1) : buffer;
    b.count = count;
    return result;
}

// The fast loop compiled twice: for any x86 processor, and for those with
// BMI2, whose shifts by a register count (shrx, shlx) and bit extraction
// (bzhi) cut the instructions of every bit-buffer step; the processor's
// feature bits pick one when the program starts.
template <bool D64>
FastResult decode_fast_generic(Bits &b, unsigned &position, const InflateTable &literals,
                               const InflateTable &distances)
{
    return decode_fast_body<D64, false>(b, position, literals, distances);
}

#if KEX_INFLATE_BMI2
// The 32-bit build's baseline processor has no SSE2; every processor with
// BMI2 has it, so there the BMI2 loop moves a match's pieces in vector
// registers too.
#if defined(__i386__)
#define KEX_BMI2_TARGET __attribute__((target("bmi2,sse2")))
#else
#define KEX_BMI2_TARGET __attribute__((target("bmi2")))
#endif
template <bool D64>
KEX_BMI2_TARGET FastResult decode_fast_bmi2(Bits &b, unsigned &position,
                                            const InflateTable &literals,
                                            const InflateTable &distances)
{
    return decode_fast_body<D64, true>(b, position, literals, distances);
}

#endif

template <bool D64>
inline FastResult decode_fast(Bits &b, unsigned &position, const InflateTable &literals,
                              const InflateTable &distances)
{
#if KEX_INFLATE_BMI2
    if (inflate.use_bmi2)
        return decode_fast_bmi2<D64>(b, position, literals, distances);
#endif
    return decode_fast_generic<D64>(b, position, literals, distances);
}

// Decodes one symbol through a packed table, fetching bytes as needed, and
// consumes its code bits; the extra bits of a length or distance are left
// for take_extra.  A null table or an invalid code gives INVALID_ENTRY.
inline InflateEntry decode_symbol(Bits &b, const InflateTable &table)
{
    if (table.entries == nullptr)
        return INVALID_ENTRY;
    need(b, table.root_bits);
    InflateEntry e = table.entries[peek(b, table.root_bits)];
    if (e & ENTRY_LINK) {
        drop(b, entry_total(e));
        need(b, entry_code_bits(e));
        e = table.entries[entry_value(e) + peek(b, entry_code_bits(e))];
    }
    if (e & ENTRY_INVALID)
        return e;
    drop(b, entry_code_bits(e));
    return e;
}

// The base of a length or distance entry plus its extra bits.
inline unsigned take_extra(Bits &b, InflateEntry e)
{
    return entry_value(e) + take(b, entry_total(e) - entry_code_bits(e));
}

// Decodes literals and length/distance pairs up to the end of the block.
// 0 at the end of the block, 1 for invalid or truncated data.
template <bool D64>
int decode_compressed_data(const InflateTable &literals, const InflateTable &distances)
{
    constexpr int32_t FAST_INPUT_BYTES = fast_input_bytes<D64>;
    // A table from lengths that are all 0 has no entries: any symbol that
    // needs it is invalid.
    if (literals.entries == nullptr)
        return INFLATE_BAD_DATA;
    unsigned char *const window = window_of<D64>();
    Bits b = load_bits();
    unsigned pos = inflate.inflate_window_pos;

    for (;;) {
        if (pos <= fast_window_limit<D64>(pos) && b.count <= REFILL_BITS &&
            input.buffer_count >= FAST_INPUT_BYTES && input.compressed_left >= FAST_INPUT_BYTES) {
            FastResult r = decode_fast<D64>(b, pos, literals, distances);
            if (r == FAST_INVALID)
                return INFLATE_BAD_DATA;
            if (r == FAST_END_OF_BLOCK)
                break;
            continue;
        }

        // Careful path: one symbol.
        InflateEntry e = decode_symbol(b, literals);
        if ((e & ENTRY_INVALID) || past_end(b))
            return INFLATE_BAD_DATA;
        if (e & ENTRY_LITERAL) {
            window[pos++] = static_cast<unsigned char>(entry_value(e));
            pos = flush_if_full<D64>(pos);
            continue;
        }
        if (e & ENTRY_END)
            break;
        const unsigned length = take_extra(b, e);
        e = decode_symbol(b, distances);
        if (e & ENTRY_INVALID)
            return INFLATE_BAD_DATA;
        const unsigned distance = take_extra(b, e);
        if (past_end(b))
            return INFLATE_BAD_DATA;
        if (distance > pos && !inflate.window_filled)
            return INFLATE_BAD_DATA;
        if (!D64 && distance <= pos && pos <= fast_window_limit<D64>(pos)) {
            // Where the fast loop's copy would run (the input, not the
            // window, stopped it): the match and its overrun end before
            // the flush block does, and the source lies behind.
            copy_match_overrun(window + pos, window + pos - distance, length);
            pos += length;
        } else {
            pos = copy_match_wrapping<D64>(pos, distance, length);
        }
    }

    store_bits(b);
    inflate.inflate_window_pos = pos;
    return INFLATE_OK;
}

// ---------------------------------------------------------------------------
// Blocks.

template <bool D64> int decode_stored_block()
{
    unsigned char *const window = window_of<D64>();
    Bits b = load_bits();
    unsigned pos = inflate.inflate_window_pos;

    drop(b, b.count & 7);
    const unsigned length = take(b, 16);
    const unsigned complement = take(b, 16);
    if (past_end(b) || complement != (~length & 0xFFFF))
        return INFLATE_BAD_DATA;

    unsigned left = length;
    // Whole bytes still in the bit buffer come first.
    while (left > 0 && b.count >= 8) {
        window[pos++] = static_cast<unsigned char>(take(b, 8));
        --left;
        if (past_end(b))
            return INFLATE_BAD_DATA;
        pos = flush_if_full<D64>(pos);
    }
    // Then straight from the input buffer, as far as it and the member go.
    while (left > 0) {
        if (input.buffer_count > 0 && input.compressed_left > 0) {
            uint32_t n = left;
            if (n > static_cast<uint32_t>(input_available()))
                n = static_cast<uint32_t>(input_available());
            if (n > room_to_flush<D64>(pos))
                n = room_to_flush<D64>(pos);
            std::memcpy(window + pos, input.buffer_cursor, n);
            input.buffer_cursor += n;
            input.buffer_count -= static_cast<int32_t>(n);
            input.compressed_left -= static_cast<int32_t>(n);
            pos += n;
            left -= n;
        } else {
            const int byte = read_next_byte();
            if (byte < 0)
                return INFLATE_BAD_DATA; // the data ends inside the block
            window[pos++] = static_cast<unsigned char>(byte);
            --left;
        }
        pos = flush_if_full<D64>(pos);
    }

    store_bits(b);
    inflate.inflate_window_pos = pos;
    return INFLATE_OK;
}

// Fixed codes: the longest literal/length code has 9 bits and every
// distance code 5, so their packed tables have a single level (repeated up
// to the fast loop's widths) and the careful path looks them up with 9 and
// 5 bits.
constexpr unsigned FIXED_LITERAL_ROOT = 9;
constexpr unsigned FIXED_DISTANCE_ROOT = 5;

// Deflate64's fixed codes have the same lengths; symbol 285 and distances
// 30 and 31 decode as its own, so the 32 distance codes are complete.
int decode_fixed_block64()
{
    if (!inflate.fixed64_built) {
        uint8_t lengths[LITERAL_LENGTH_CODES];
        for (unsigned s = 0; s < LITERAL_LENGTH_CODES; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        InflateTable packed;
        build_packed_table(lengths, LITERAL_LENGTH_CODES, LITERAL_LENGTH64,
                           inflate.fixed_literal_entries64, INFLATE_LITERAL_ROOT, &packed);
        for (unsigned s = 0; s < DISTANCE_CODES; ++s)
            lengths[s] = 5;
        build_packed_table(lengths, DISTANCE_CODES, DISTANCE64, inflate.fixed_distance_entries64,
                           INFLATE_DISTANCE_ROOT, &packed);
        inflate.fixed64_built = true;
    }
    const InflateTable literals{inflate.fixed_literal_entries64, FIXED_LITERAL_ROOT};
    const InflateTable distances{inflate.fixed_distance_entries64, FIXED_DISTANCE_ROOT};
    return decode_compressed_data<true>(literals, distances) != 0 ? INFLATE_BAD_DATA : INFLATE_OK;
}

template <bool D64> int decode_fixed_block()
{
    if constexpr (D64)
        return decode_fixed_block64();
    if (inflate.fixed_literal_table == nullptr) {
        uint8_t *lengths = inflate.fixed_lengths;
        for (unsigned s = 0; s < LITERAL_LENGTH_CODES; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        inflate.fixed_literal_bits = 7;
        int status =
            build_decode_table(lengths, LITERAL_LENGTH_CODES, 257, length_base, length_extra,
                               &inflate.fixed_literal_table, &inflate.fixed_literal_bits);
        if (status != TABLE_OK) {
            release_decode_table(inflate.fixed_literal_table);
            inflate.fixed_literal_table = nullptr;
            return status;
        }
        InflateTable packed;
        build_packed_table(lengths, LITERAL_LENGTH_CODES, LITERAL_LENGTH,
                           inflate.fixed_literal_entries, INFLATE_LITERAL_ROOT, &packed);
        for (unsigned s = 0; s < 30; ++s)
            lengths[s] = 5;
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
        build_packed_table(lengths, 30, DISTANCE, inflate.fixed_distance_entries,
                           INFLATE_DISTANCE_ROOT, &packed);
    }
    const InflateTable literals{inflate.fixed_literal_entries, FIXED_LITERAL_ROOT};
    const InflateTable distances{inflate.fixed_distance_entries, FIXED_DISTANCE_ROOT};
    return decode_compressed_data<false>(literals, distances) != 0 ? INFLATE_BAD_DATA : INFLATE_OK;
}

// Code-length codes have at most 7 bits: their table has one level.
constexpr unsigned CODE_LENGTH_ROOT = 7;
static_assert(sizeof inflate.code_length_entries / sizeof *inflate.code_length_entries ==
                  1u << CODE_LENGTH_ROOT,
              "the code-length table's one level");

template <bool D64> int decode_dynamic_block()
{
    uint8_t *const lengths = inflate.code_lengths;
    Bits b = load_bits();

    const unsigned literal_count = take(b, 5) + 257;
    const unsigned distance_count = take(b, 5) + 1;
    const unsigned code_length_count = take(b, 4) + 4;
    for (unsigned i = 0; i < CODE_LENGTH_CODES; ++i)
        lengths[code_length_order[i]] =
            i < code_length_count ? static_cast<uint8_t>(take(b, 3)) : 0;
    if (past_end(b))
        return INFLATE_BAD_DATA;

    InflateTable code_length_table;
    int status =
        build_packed_table(lengths, CODE_LENGTH_CODES, CODE_LENGTH, inflate.code_length_entries,
                           CODE_LENGTH_ROOT, &code_length_table);
    if (status != TABLE_OK)
        return status;
    if (code_length_table.entries == nullptr)
        return INFLATE_BAD_DATA;

    // Literal/length lengths followed by distance lengths; repeats may run
    // from the one list into the other.
    const unsigned total = literal_count + distance_count;
    unsigned previous = 0;
    for (unsigned i = 0; i < total;) {
        // A code-length code of at most 7 bits and up to 7 extra bits.
        if (b.count < 14)
            refill_from_buffer(b);
        // With the longest code's bits held, one lookup in the first level,
        // which repeats up to their width.
        InflateEntry e;
        if (b.count >= CODE_LENGTH_ROOT) {
            e = code_length_table
                    .entries[static_cast<uint32_t>(b.buffer) & ((1u << CODE_LENGTH_ROOT) - 1)];
            drop(b, entry_code_bits(e));
        } else {
            e = decode_symbol(b, code_length_table);
        }
        if (e & ENTRY_INVALID)
            return INFLATE_BAD_DATA;
        const unsigned symbol = entry_value(e);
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
            if (symbol != 16)
                previous = 0;
            if (repeat > total - i)
                return INFLATE_BAD_DATA;
            std::memset(lengths + i, static_cast<int>(value), repeat);
            i += repeat;
        }
        if (past_end(b))
            return INFLATE_BAD_DATA;
    }
    store_bits(b);

    InflateTable literals;
    status = build_packed_table(lengths, literal_count, D64 ? LITERAL_LENGTH64 : LITERAL_LENGTH,
                                inflate.literal_entries, INFLATE_LITERAL_ROOT, &literals);
    if (status == TABLE_INCOMPLETE && options.quiet_level <= 0)
        err_printf("(incomplete l-tree)  ");
    if (status != TABLE_OK)
        return status;

    InflateTable distances;
    status =
        build_packed_table(lengths + literal_count, distance_count, D64 ? DISTANCE64 : DISTANCE,
                           inflate.distance_entries, INFLATE_DISTANCE_ROOT, &distances);
    if (status == TABLE_INCOMPLETE && options.quiet_level <= 0)
        err_printf("(incomplete d-tree)  ");
    if (status > TABLE_INCOMPLETE)
        return status;

    return decode_compressed_data<D64>(literals, distances) != 0 ? INFLATE_BAD_DATA : INFLATE_OK;
}

// One block: the final-block flag goes to *last.
template <bool D64> int decode_block(bool *last)
{
    Bits b = load_bits();
    need(b, 3);
    *last = (b.buffer & 1) != 0;
    const unsigned type = static_cast<unsigned>(b.buffer >> 1) & 3;
    drop(b, 3);
    store_bits(b);
    if (past_end(b))
        return INFLATE_BAD_DATA;
    switch (type) {
    case 0:
        return decode_stored_block<D64>();
    case 1:
        return decode_fixed_block<D64>();
    case 2:
        return decode_dynamic_block<D64>();
    default:
        return INFLATE_BAD_CODE;
    }
}

template <bool D64> int decode_member()
{
    inflate.inflate_window_pos = 0;
    inflate.inflate_bit_count = 0;
    inflate.inflate_bit_buffer = 0;
    inflate.bytes_past_end = 0;
    inflate.window_filled = false;
    bool last = false;
    do {
        const int status = decode_block<D64>(&last);
        if (status != INFLATE_OK)
            return status;
    } while (!last);
    // Bits left in the buffer and bytes after the final block are not
    // looked at.
    const unsigned end = inflate.inflate_window_pos;
    const unsigned start = end & ~(flush_size<D64> - 1);
    flush_window<D64>(start, end - start);
    return INFLATE_OK;
}

} // namespace

int inflate_member()
{
    return decode_member<false>();
}

int deflate64_member()
{
    if (inflate.deflate64_window == nullptr) {
        inflate.deflate64_window = static_cast<unsigned char *>(std::malloc(DEFLATE64_WINDOW_SIZE));
        if (inflate.deflate64_window == nullptr)
            return INFLATE_NO_MEMORY;
    }
    return decode_member<true>();
}

int release_fixed_tables()
{
    if (inflate.fixed_literal_table != nullptr) {
        release_decode_table(inflate.fixed_distance_table);
        release_decode_table(inflate.fixed_literal_table);
        inflate.fixed_distance_table = nullptr;
        inflate.fixed_literal_table = nullptr;
    }
    std::free(inflate.deflate64_window);
    inflate.deflate64_window = nullptr;
    inflate.fixed64_built = false;
    return 0;
}
