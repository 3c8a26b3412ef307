// Builds and releases multi-level Huffman decoding tables from code lengths
// (canonical codes, first stream bit lowest in the index).  Explode calls
// it for every tree it reads, inflate for the fixed codes once per engine
// run.  Owns DecodeTableState, the sort area of the builder.
//
// A first-level block resolves up to the requested width; codes longer than
// that continue in sub-tables linked from the level above.  Patterns that no
// symbol owns (an incomplete code) get invalid entries, so a decoder meets
// them as kind 99 instead of reading past a table.
#include "decode_table.h"

#include <new>

DecodeTableState decode_tables;

// Deepest stack of open levels: every level resolves at least one bit of a
// code of at most 16 bits.
constexpr unsigned MAX_LEVELS = MAX_CODE_LENGTH + 1;

// Releases a partly built or complete table by walking its chain of blocks
// from the header entry in front of the handle.
int release_decode_table(DecodeEntry *handle)
{
    while (handle != nullptr) {
        DecodeEntry *header = handle - 1;
        DecodeEntry *next = header->sub_table;
        delete[] header;
        handle = next;
    }
    return 0;
}

// Advances a code held bit-reversed over length bits to the next canonical
// code of that length: the lowest index bit is the code's first stream bit,
// so the canonical "add one" carries from bit length-1 downwards.
static uint32_t next_reversed_code(uint32_t code, unsigned length)
{
    uint32_t bit = 1u << (length - 1);
    while (code & bit)
        bit >>= 1;
    if (bit == 0)
        return 0;
    return (code & (bit - 1)) | bit;
}

int build_decode_table(const uint8_t *lengths, unsigned count, unsigned simple_count,
                       const uint16_t *bases, const uint16_t *extras, DecodeEntry **table_out,
                       int *lookup_bits)
{
    *table_out = nullptr;
    if (count > MAX_TABLE_SYMBOLS)
        return TABLE_OVERSUBSCRIBED;

    // A table whose end-of-block code ends inside a level is cut so that
    // the code ends exactly at that level's last bit.
    const unsigned end_of_block_length = count > 256 ? lengths[256] : 16;

    unsigned length_count[MAX_CODE_LENGTH + 1] = {};
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > MAX_CODE_LENGTH)
            return TABLE_OVERSUBSCRIBED;
        ++length_count[lengths[s]];
    }
    if (length_count[0] == count) {
        *lookup_bits = 0;
        return TABLE_OK;
    }

    unsigned shortest = 1;
    while (length_count[shortest] == 0)
        ++shortest;
    unsigned longest = MAX_CODE_LENGTH;
    while (length_count[longest] == 0)
        --longest;
    unsigned requested = *lookup_bits < 0 ? 0 : static_cast<unsigned>(*lookup_bits);
    if (requested < shortest)
        requested = shortest;
    if (requested > longest)
        requested = longest;

    // Code space: what is left at the longest length (spare) belongs to no
    // symbol.
    const int32_t free_patterns = spare_patterns(length_count, shortest, longest);
    if (free_patterns < 0)
        return TABLE_OVERSUBSCRIBED;
    const unsigned spare = static_cast<unsigned>(free_patterns);

    // Patterns of each length the table must hold: the codes, plus the spare
    // patterns at the longest length.
    auto patterns_of_length = [&](unsigned length) -> unsigned {
        if (length > longest)
            return 0;
        return length_count[length] + (length == longest ? spare : 0);
    };

    // Used symbols sorted by length, and by symbol within a length.
    unsigned offset[MAX_CODE_LENGTH + 2];
    offset[1] = 0;
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length)
        offset[length + 1] = offset[length] + length_count[length];
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s] != 0)
            decode_tables.values_by_length[offset[lengths[s]]++] = static_cast<uint16_t>(s);

    // Walk the codes in canonical order, then the spare patterns, keeping a
    // stack of open levels.  resolved is the number of code bits the levels
    // above the current one resolve.
    unsigned level_width[MAX_LEVELS];
    uint32_t level_prefix[MAX_LEVELS]; // code bits that opened the level
    DecodeEntry *level_table[MAX_LEVELS];
    int level = -1;
    unsigned resolved = 0;
    uint32_t code = 0;
    unsigned next_value = 0;
    DecodeEntry *first = nullptr;
    DecodeEntry *last_header = nullptr;

    for (unsigned length = shortest; length <= longest; ++length) {
        unsigned codes_left = length_count[length];
        unsigned spare_left = length == longest ? spare : 0;
        while (codes_left + spare_left > 0) {
            const bool is_spare = codes_left == 0;
            const unsigned still_to_place = is_spare ? spare_left : codes_left;

            while (length > resolved + (level >= 0 ? level_width[level] : 0)) {
                if (level >= 0)
                    resolved += level_width[level];
                ++level;
                unsigned limit = longest - resolved < requested ? longest - resolved : requested;
                unsigned width = length - resolved;
                if ((1u << width) > still_to_place) {
                    // The codes of this length do not fill the level: widen
                    // it while longer codes can fill the extra patterns.
                    uint32_t free_here = (1u << width) - still_to_place;
                    for (;;) {
                        ++width;
                        if (width >= limit)
                            break;
                        free_here *= 2;
                        if (free_here <= patterns_of_length(resolved + width))
                            break;
                        free_here -= patterns_of_length(resolved + width);
                    }
                }
                if (resolved < end_of_block_length && end_of_block_length < resolved + width)
                    width = end_of_block_length - resolved;

                const uint32_t size = 1u << width;
                DecodeEntry *block = new (std::nothrow) DecodeEntry[size + 1];
                if (block == nullptr) {
                    release_decode_table(first);
                    *table_out = nullptr;
                    return TABLE_NO_MEMORY;
                }
                block[0].kind = 0;
                block[0].used_bits = 0;
                block[0].sub_table = nullptr;
                for (uint32_t i = 1; i <= size; ++i) {
                    block[i].kind = KIND_INVALID;
                    block[i].used_bits = 1;
                    block[i].base_value = 0;
                }
                if (last_header != nullptr)
                    last_header->sub_table = block + 1;
                else
                    first = block + 1;
                last_header = block;

                level_width[level] = width;
                level_table[level] = block + 1;
                if (level > 0) {
                    const unsigned parent_width = level_width[level - 1];
                    level_prefix[level] = code & bit_masks[resolved];
                    DecodeEntry &link =
                        level_table[level - 1][level_prefix[level] >> (resolved - parent_width)];
                    link.kind = static_cast<uint8_t>(KIND_LITERAL + width);
                    link.used_bits = static_cast<uint8_t>(parent_width);
                    link.sub_table = block + 1;
                }
            }

            DecodeEntry leaf;
            leaf.used_bits = static_cast<uint8_t>(length - resolved);
            if (is_spare) {
                leaf.kind = KIND_INVALID;
                leaf.base_value = 0;
                --spare_left;
            } else {
                const unsigned symbol = decode_tables.values_by_length[next_value++];
                if (symbol < simple_count) {
                    leaf.kind = symbol < 256 ? KIND_LITERAL : KIND_END_OF_BLOCK;
                    leaf.base_value = static_cast<uint16_t>(symbol);
                } else {
                    leaf.kind = static_cast<uint8_t>(extras[symbol - simple_count] & 0xFF);
                    leaf.base_value = bases[symbol - simple_count];
                }
                --codes_left;
            }

            DecodeEntry *table = level_table[level];
            const uint32_t size = 1u << level_width[level];
            const uint32_t step = 1u << (length - resolved);
            for (uint32_t i = code >> resolved; i < size; i += step)
                table[i] = leaf;

            code = next_reversed_code(code, length);
            while (level > 0 && (code & bit_masks[resolved]) != level_prefix[level]) {
                --level;
                resolved -= level_width[level];
            }
        }
    }

    *table_out = first;
    *lookup_bits = static_cast<int>(level_width[0]);
    return spare > 0 && longest != 1 ? TABLE_INCOMPLETE : TABLE_OK;
}
