// Shrink encoder (method 1): LZW with codes of 9 to 13 bits, code 256
// introducing the control sequences 256, 1 (one bit more per code) and
// 256, 2 (partial clearing: every code that no other code extends becomes
// free, the lowest free code is reused first).
//
// The encoder keeps an exact copy of the table the decoder builds, with the
// decoder's timing: the decoder makes the entry "previous string + first
// byte of this string" only when it reads the next code, so after a control
// sequence that entry lands where the table stands after the control, not
// where a textbook LZW encoder would have put it.  The copy is updated the
// same way, before the next code is chosen.  A clearing frees the previous
// code too when nothing extends it; the entry made for it afterwards would
// then extend a freed code, so the code written just before a clearing is
// always a single byte (codes below 257 are never freed).
#include <memory>
#include <unordered_map>

#include "encoders.h"

namespace kexenc
{

namespace
{

constexpr unsigned FIRST_FREE = 257, TABLE_SIZE = 8192, FREE = 0xFFFF, NONE = 0xFFFFFFFF;

struct ShrinkTable {
    uint16_t prefix[TABLE_SIZE];
    unsigned char suffix[TABLE_SIZE];
    uint32_t length[TABLE_SIZE]; // string length, for the statistics
    bool freed_before[TABLE_SIZE];
    bool leaf[TABLE_SIZE];
    std::unordered_map<uint32_t, uint16_t> child; // (prefix << 8 | byte) -> code
    unsigned free_code = FIRST_FREE;

    ShrinkTable()
    {
        for (unsigned c = 0; c < TABLE_SIZE; ++c) {
            prefix[c] = c < 256 ? 0 : FREE;
            suffix[c] = static_cast<unsigned char>(c);
            length[c] = 1;
            freed_before[c] = false;
        }
    }

    static uint32_t key(unsigned code, unsigned char byte) { return code << 8 | byte; }

    void advance()
    {
        ++free_code;
        while (free_code < TABLE_SIZE && prefix[free_code] != FREE)
            ++free_code;
    }

    // The decoder's entry for the previous code; returns the code it took.
    unsigned add(unsigned previous, unsigned char byte)
    {
        unsigned code = free_code;
        prefix[code] = static_cast<uint16_t>(previous);
        suffix[code] = byte;
        length[code] = length[previous] + 1;
        child.emplace(key(previous, byte), static_cast<uint16_t>(code));
        advance();
        return code;
    }

    // Frees every code in use that is no other code's prefix; returns how
    // many were freed.
    std::size_t clear()
    {
        for (unsigned c = FIRST_FREE; c < TABLE_SIZE; ++c)
            leaf[c] = prefix[c] != FREE;
        for (unsigned c = FIRST_FREE; c < TABLE_SIZE; ++c)
            if (prefix[c] != FREE && prefix[c] >= FIRST_FREE)
                leaf[prefix[c]] = false;
        std::size_t n = 0;
        for (unsigned c = FIRST_FREE; c < TABLE_SIZE; ++c) {
            if (!leaf[c])
                continue;
            auto it = child.find(key(prefix[c], suffix[c]));
            if (it != child.end() && it->second == c)
                child.erase(it);
            prefix[c] = FREE;
            freed_before[c] = true;
            ++n;
        }
        free_code = FIRST_FREE;
        while (free_code < TABLE_SIZE && prefix[free_code] != FREE)
            ++free_code;
        return n;
    }
};

} // namespace

Bytes shrink(const Bytes &input, const ShrinkOptions &options, ShrinkStats *stats_out)
{
    ShrinkStats stats;
    BitSink out;
    auto table = std::make_unique<ShrinkTable>();
    unsigned code_size = 9;
    uint32_t previous = NONE;
    std::size_t next_event = 0;
    const std::vector<ShrinkEvent> &events = options.events;

    auto control = [&](ShrinkControl c) {
        if (c == ShrinkControl::INCREASE && code_size == 13)
            return; // no code size beyond 13
        out.put(256, code_size);
        if (previous == NONE)
            ++stats.leading_controls;
        switch (c) {
        case ShrinkControl::INCREASE:
            out.put(1, code_size);
            ++code_size;
            ++stats.increases;
            break;
        case ShrinkControl::CLEAR:
            out.put(2, code_size);
            ++stats.clears;
            stats.clears_below_13 += code_size < 13;
            stats.early_clears += table->free_code < TABLE_SIZE;
            stats.freed += table->clear();
            break;
        case ShrinkControl::NOP:
            out.put(3, code_size);
            ++stats.nops;
            break;
        }
    };
    auto events_due = [&](std::size_t pos) {
        return next_event < events.size() && events[next_event].position <= pos;
    };

    std::size_t pos = 0;
    while (pos < input.size()) {
        while (events_due(pos))
            control(events[next_event++].control);
        if (options.clear_when_full && previous != NONE && table->free_code == TABLE_SIZE)
            control(ShrinkControl::CLEAR);

        unsigned made = NONE;
        if (previous != NONE && table->free_code < TABLE_SIZE)
            made = table->add(previous, input[pos]);
        else if (previous != NONE)
            ++stats.full_table_codes;

        // The longest string in the table from here.
        unsigned code = input[pos];
        std::size_t length = 1;
        while (pos + length < input.size()) {
            auto it = table->child.find(ShrinkTable::key(code, input[pos + length]));
            if (it == table->child.end())
                break;
            code = it->second;
            ++length;
        }
        // A clearing before the next code: make this one a single byte, which
        // no clearing frees.
        std::size_t next = pos + length;
        bool clear_next = options.clear_when_full && table->free_code == TABLE_SIZE;
        for (std::size_t e = next_event; e < events.size() && events[e].position <= next; ++e)
            clear_next = clear_next || events[e].control == ShrinkControl::CLEAR;
        clear_next = clear_next && next < input.size();
        if (clear_next && code >= FIRST_FREE) {
            code = input[pos];
            length = 1;
        }

        while (code >= (1u << code_size))
            control(ShrinkControl::INCREASE);
        out.put(code, code_size);
        ++stats.codes;
        stats.kwkwk += code == made;
        stats.reused += code >= FIRST_FREE && table->freed_before[code];
        if (code > stats.max_code)
            stats.max_code = code;
        if (length > stats.longest_string)
            stats.longest_string = length;
        previous = code;
        pos += length;
    }
    while (next_event < events.size())
        control(events[next_event++].control);
    stats.final_code_size = code_size;
    if (stats_out)
        *stats_out = stats;
    return out.bytes();
}

} // namespace kexenc
