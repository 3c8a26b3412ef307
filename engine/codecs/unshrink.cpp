// Unshrink: decodes method 1 (LZW, 9- to 13-bit codes; code 256 starts a
// control sequence: 1 widens the codes, 2 frees every code that is no other
// code's prefix).  The code tables and the decode stack are laid over
// history_window; output is staged in output_buffer and handed to
// write_output_block in blocks of 65536 bytes.
//
// Owns `unshrink`; reads through the bit reader it shares with unreduce.
// Called by extract_member once per shrunk member.
#include "unshrink.h"

#include <cstring>
#include <new>

#include "../extract/output.h"
#include "../headers.h"
#include "bit_reader.h"

UnshrinkState unshrink;

#if defined(__GNUC__)
#define KEX_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KEX_ALWAYS_INLINE_LAMBDA
#endif

namespace
{

// Layout of history_window while unshrinking: 8192 16-bit prefix entries,
// 8192 suffix bytes, and the 8192-byte decode stack, filled from its top
// down.  The top 16 bytes are kept free, so that a string of up to 16 bytes
// can be moved out with one fixed 16-byte copy that stays in the window.
constexpr std::size_t PREFIX_OFFSET = 0;
constexpr std::size_t SUFFIX_OFFSET = PREFIX_OFFSET + 2 * SHRINK_CODE_LIMIT;
constexpr std::size_t STACK_OFFSET = SUFFIX_OFFSET + SHRINK_CODE_LIMIT;
constexpr std::size_t STACK_AREA = 8192;
constexpr std::size_t SHORT_STRING = 16;
constexpr std::size_t STACK_SIZE = STACK_AREA - SHORT_STRING;
static_assert(STACK_OFFSET + STACK_AREA == HISTORY_WINDOW_SIZE,
              "the tables and the stack fill the window exactly");
// The longest string has one byte per code of 257..8191 plus its first
// byte; only damaged data (a loop through free codes) fills the stack.
static_assert(SHRINK_CODE_LIMIT - 257 + 1 < STACK_SIZE, "every valid string fits the stack");

constexpr unsigned FREE_ENTRY = 0xFFFF;
constexpr unsigned CONTROL_CODE = 256;
constexpr unsigned FIRST_STRING_CODE = 257;
constexpr uint32_t STAGE_SIZE = OUTPUT_DATA_SIZE;
static_assert(SHRINK_CODE_LIMIT <= FREE_ENTRY, "a code never looks like a free entry");

unsigned char *window()
{
    return output.history_window;
}
unsigned char *suffix_table()
{
    return output.history_window + SUFFIX_OFFSET;
}

// The prefix entries are 16-bit values in a byte array: accessed through
// memcpy, which compiles to a plain load or store.
inline unsigned prefix_of(const unsigned char *w, unsigned code)
{
    uint16_t v;
    std::memcpy(&v, w + PREFIX_OFFSET + 2 * code, sizeof v);
    return v;
}

inline void set_prefix(unsigned char *w, unsigned code, unsigned value)
{
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(w + PREFIX_OFFSET + 2 * code, &v, sizeof v);
}

// Output staging in output_buffer.  The stage also serves as a history
// of the last 65536 bytes: a flush restarts at the beginning of the
// buffer, and bytes after the new count are those of the block before.
// flushed counts the bytes of the blocks already written, so flushed +
// count is the position of the next byte in the member's output.
struct Stage {
    unsigned char *base;
    uint32_t count;
    uint32_t flushed;

    uint32_t position() const { return flushed + count; }

    void put(unsigned char byte)
    {
        base[count++] = byte;
        if (count == STAGE_SIZE) {
            write_output_block(base, STAGE_SIZE, 1);
            count = 0;
            flushed += STAGE_SIZE;
        }
    }

    // Emits a string: one block move when it fits without filling the
    // stage, else byte by byte so that a full stage is flushed in between.
    void put_string(const unsigned char *s, uint32_t length)
    {
        if (count + length < STAGE_SIZE) {
            // Most strings are a few bytes long: they move as one fixed
            // 16-byte copy (the stack's free top and the stage's spare room
            // past its count absorb the excess, which later bytes overwrite).
            unsigned char *to = base + count;
            if (length <= SHORT_STRING && count + SHORT_STRING <= STAGE_SIZE)
                std::memcpy(to, s, SHORT_STRING);
            else
                std::memcpy(to, s, length);
            count += length;
        } else {
            for (uint32_t i = 0; i < length; ++i)
                put(s[i]);
        }
    }

    // Copies the string of length bytes that starts at output position
    // start from the history, when it is still there and the copy does not
    // fill the stage; false otherwise.  A copy writes up to SHORT_STRING
    // bytes (the excess is overwritten later), so a source must lie far
    // enough back that no excess of a copy made since has reached it: the
    // distance plus the longer of the string and SHORT_STRING, plus another
    // SHORT_STRING for the excess, stays within the stage.
    bool copy_string(uint32_t start, uint32_t length)
    {
        const uint32_t distance = position() - start;
        const uint32_t span = length > SHORT_STRING ? length : SHORT_STRING;
        const uint32_t from = start & (STAGE_SIZE - 1);
        if (distance > STAGE_SIZE - span - SHORT_STRING || count + span >= STAGE_SIZE ||
            from + span > STAGE_SIZE)
            return false;
        unsigned char *to = base + count;
        if (length <= SHORT_STRING) {
            // The source ends before the destination starts (the distance
            // is at least the length), but the two may overlap within the
            // 16 bytes: load all of them first.
            unsigned char bytes[SHORT_STRING];
            std::memcpy(bytes, base + from, SHORT_STRING);
            std::memcpy(to, bytes, SHORT_STRING);
        } else {
            std::memcpy(to, base + from, length);
        }
        count += length;
        return true;
    }
};

} // namespace

// Kept out of the decode loop's way: clearings are rare.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void clear_leaf_codes()
{
    unsigned char *w = window();
    // Every code in use that is no code's prefix goes free; a code's prefix
    // stays in use, whether or not that code goes free itself.  After an
    // earlier clearing codes in use may lie above the lowest free one, so
    // every code is looked at.  Since only such leaves go free, no string
    // that stays in use changes.  A prefix that is itself a free code (only
    // in damaged data) stays free.
    // free_mask[code] is FREE_ENTRY for a code that no code in use names as
    // its prefix and 0 for one that some code does.
    uint16_t free_mask[SHRINK_CODE_LIMIT];
    std::memset(free_mask, 0xFF, sizeof free_mask);
    static_assert(FREE_ENTRY == 0xFFFF, "a mask of 0xFF bytes is a free entry");
    // A free entry names no prefix: it marks entry 0 instead, a byte, which
    // no clearing frees.
    if (unshrink.free_code >= SHRINK_CODE_LIMIT) {
        // The table is full (as the clearings of PKZIP find it): no entry
        // is free.
        for (unsigned code = FIRST_STRING_CODE; code < SHRINK_CODE_LIMIT; ++code)
            free_mask[prefix_of(w, code)] = 0;
    } else {
        for (unsigned code = FIRST_STRING_CODE; code < SHRINK_CODE_LIMIT; ++code) {
            const unsigned prefix = prefix_of(w, code);
            free_mask[prefix == FREE_ENTRY ? 0 : prefix] = 0;
        }
    }
    // Without branches: which codes go free follows the data and would
    // mispredict about every other time.  The mask is ORed in from memory,
    // so the compiler cannot turn it back into a conditional store (it did
    // with a flag array; this takes some 30% of the mispredictions out of
    // shrunk members).  A free entry stays free.
    // The free codes, those freed here and those that were free already,
    // make the list the decoder gives codes out from.
    for (unsigned code = FIRST_STRING_CODE; code < SHRINK_CODE_LIMIT; ++code)
        set_prefix(w, code, prefix_of(w, code) | free_mask[code]);
    uint16_t *const list = unshrink.free_list;
    unsigned count = 0;
    for (unsigned code = FIRST_STRING_CODE; code < SHRINK_CODE_LIMIT; ++code) {
        list[count] = static_cast<uint16_t>(code);
        count += prefix_of(w, code) == FREE_ENTRY;
    }
    unshrink.free_code = count > 0 ? list[0] : SHRINK_CODE_LIMIT;
    unshrink.free_next = 1;
    unshrink.free_count = count;
}

int unshrink_member()
{
    if (headers.current_member->flags.convert_text && !output.conversion_buffer) {
        output.conversion_buffer.reset(new (std::nothrow) unsigned char[CONVERSION_BUFFER_SIZE]);
        if (!output.conversion_buffer)
            return UNSHRINK_NO_MEMORY;
    }

    Stage stage{buffers.output_buffer.get(), 0, 0};
    unshrink.code_size = 9;
    unshrink.free_code = FIRST_STRING_CODE;

    unsigned char *w = window();
    unsigned char *suffix = suffix_table();
    for (unsigned code = 0; code < 256; ++code) {
        set_prefix(w, code, 0);
        suffix[code] = static_cast<unsigned char>(code);
    }
    for (unsigned code = 256; code < SHRINK_CODE_LIMIT; ++code)
        set_prefix(w, code, FREE_ENTRY);
    for (unsigned code = FIRST_STRING_CODE; code < SHRINK_CODE_LIMIT; ++code)
        unshrink.free_list[code - FIRST_STRING_CODE] = static_cast<uint16_t>(code);
    unshrink.free_next = 1;
    unshrink.free_count = SHRINK_CODE_LIMIT - FIRST_STRING_CODE;
    // Code 256 always starts a control sequence, so it is no string's
    // prefix; its suffix entry is 0 all the same, rather than whatever the
    // window held.
    suffix[CONTROL_CODE] = 0;

    unsigned char *const stack_begin = w + STACK_OFFSET;
    unsigned char *const stack_end = stack_begin + STACK_SIZE;

    // The bit state and the table's state live in local copies while
    // decoding and are stored back at the end, so that the loop keeps them
    // in registers.
    BitReader r = bits;
    unsigned code_size = unshrink.code_size;
    unsigned free_code = unshrink.free_code;
    unsigned free_next = unshrink.free_next;
    unsigned free_count = unshrink.free_count;
    const uint16_t *const free_list = unshrink.free_list;
    uint32_t *const string_start = unshrink.string_start;
    uint16_t *const string_length = unshrink.string_length;

    // Control sequences, before the first code or after any other: 256
    // followed by 1 widens the codes, by 2 clears the leaves.  Leaves the
    // next code in c; false when the member ends there (the data is used
    // up, or a widening past 13 bits, which only damaged data has: the CRC
    // check reports it).
    auto follow_controls = [&](unsigned &c) KEX_ALWAYS_INLINE_LAMBDA {
        while (c == CONTROL_CODE) {
            const unsigned control = take_bits_from(r, code_size);
            if (control == 1) {
                if (code_size == SHRINK_MAX_CODE_SIZE)
                    return false;
                ++code_size;
            } else if (control == 2) {
                unshrink.free_code = free_code;
                clear_leaf_codes();
                free_code = unshrink.free_code;
                free_next = unshrink.free_next;
                free_count = unshrink.free_count;
            }
            c = take_bits_from(r, code_size);
            if (r.input_exhausted)
                return false;
        }
        return true;
    };

    // The first code is emitted as its low byte, even when it is 257 or
    // more (only in damaged data).
    unsigned code = take_bits_from(r, code_size);
    if (r.input_exhausted || !follow_controls(code)) {
        bits = r;
        return UNSHRINK_OK;
    }
    unsigned previous_code = code;
    unsigned char first_byte = static_cast<unsigned char>(code);
    stage.put(first_byte);
    // The previous string: where it starts in the output, its length, and
    // whether it is its code's string (see below).
    uint32_t previous_start = 0;
    uint32_t previous_length = 1;
    bool previous_known = code < FIRST_STRING_CODE;

    // With the 32-bit bit buffers every code is taken after a refill
    // without a branch (whether a refill is due follows the code lengths
    // and would mispredict, which costs more on the 32-bit build); with the
    // 64-bit ones the reader refills when the buffer runs low, which
    // measured as fast or faster there.
    constexpr bool REFILL_EVERY_CODE = sizeof(BitWord) == 4;
    HeldInput held = hold_input();
    auto settle = [&]() {
        if (REFILL_EVERY_CODE)
            settle_input(held);
    };
    auto hold = [&]() {
        if (REFILL_EVERY_CODE)
            held = hold_input();
    };
    while (!r.input_exhausted) {
        if (REFILL_EVERY_CODE && refill_held(r, held)) {
            code = take_held_bits(r, code_size);
        } else {
            settle();
            code = take_bits_from(r, code_size);
            hold();
        }
        if (r.input_exhausted)
            break;
        if (code == CONTROL_CODE) {
            // Control sequences go through the careful reader.
            settle();
            const bool more = follow_controls(code);
            hold();
            if (!more)
                break;
        }

        // A code's string is known (string_length not 0) when it was
        // written as that code's string since the code got its entry: the
        // prefix chain of a code in use never changes, since a clearing
        // frees only codes that are no code's prefix.
        const unsigned incoming = code;
        const uint32_t start = stage.position();
        uint32_t length;
        bool known = true;
        if (code < FIRST_STRING_CODE) {
            first_byte = suffix[code];
            stage.put(first_byte);
            length = 1;
        } else if (string_length[code] != 0 && prefix_of(w, code) != FREE_ENTRY &&
                   stage.copy_string(string_start[code], string_length[code])) {
            length = string_length[code];
            first_byte = stage.base[(stage.count - length) & (STAGE_SIZE - 1)];
        } else {
            // Expand the code onto the stack, last byte first.  A code
            // without an entry (the string being defined right now) is the
            // previous string followed by that string's first byte; such a
            // string is made of the decoding state, not of the code alone.
            // Each step pushes one byte, so a full stack can only mean a
            // loop through free codes in damaged data: the member then ends.
            unsigned char *sp = stack_end;
            while (code >= FIRST_STRING_CODE && sp != stack_begin) {
                unsigned parent = prefix_of(w, code);
                if (parent == FREE_ENTRY) {
                    *--sp = first_byte;
                    code = previous_code;
                    known = false;
                } else {
                    *--sp = suffix[code];
                    code = parent;
                }
            }
            if (sp == stack_begin)
                break;
            first_byte = suffix[code];
            *--sp = first_byte;
            length = static_cast<uint32_t>(stack_end - sp);
            stage.put_string(sp, length);
        }
        if (known) {
            string_start[incoming] = start;
            string_length[incoming] = static_cast<uint16_t>(length);
        }

        if (free_code < SHRINK_CODE_LIMIT) {
            // The new code's string is the previous string and this one's
            // first byte, which follow each other in the output, as long as
            // the previous string was its code's and that code is in use
            // (a clearing may have freed it since; it may even be the code
            // given out now).
            const bool new_known =
                previous_known && previous_length < 0xFFFF &&
                (previous_code < FIRST_STRING_CODE || prefix_of(w, previous_code) != FREE_ENTRY);
            set_prefix(w, free_code, previous_code);
            suffix[free_code] = first_byte;
            string_start[free_code] = previous_start;
            string_length[free_code] = new_known ? static_cast<uint16_t>(previous_length + 1) : 0;
            free_code = free_next < free_count ? free_list[free_next] : SHRINK_CODE_LIMIT;
            ++free_next;
        }
        previous_code = incoming;
        previous_start = start;
        previous_length = length;
        previous_known = known;
    }

    settle();
    unshrink.code_size = code_size;
    unshrink.free_code = free_code;
    unshrink.free_next = free_next;
    bits = r;
    output.output_pointer = stage.base + stage.count;
    output.output_count = stage.count;
    if (stage.count > 0)
        write_output_block(stage.base, stage.count, 1);
    return UNSHRINK_OK;
}
