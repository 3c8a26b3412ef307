// Decoding-table builder: statuses, level widths, and that every canonical
// code of a length set decodes to its symbol through the built table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/decode_table.h"
#include "deflate_bits.h"

using namespace deflate_test;

namespace
{

struct Built {
    DecodeEntry *table = nullptr;
    int bits = 0;
    int status = -1;
    ~Built() { release_decode_table(table); }
};

void build(Built &b, const std::vector<uint8_t> &lengths, unsigned simple_count, int requested,
           const uint16_t *bases = nullptr, const uint16_t *extras = nullptr)
{
    b.bits = requested;
    b.status = build_decode_table(lengths.data(), static_cast<unsigned>(lengths.size()),
                                  simple_count, bases, extras, &b.table, &b.bits);
}

// Looks up a code given as its stream bits (first bit lowest) through the
// table; returns the leaf and the number of bits consumed.
const DecodeEntry *lookup(const DecodeEntry *table, int bits, uint32_t stream, unsigned *consumed)
{
    const DecodeEntry *e = table + (stream & bit_masks[bits]);
    unsigned used = 0;
    while (is_link(*e)) {
        used += e->used_bits;
        stream >>= e->used_bits;
        e = e->sub_table + (stream & bit_masks[e->kind - 16]);
    }
    *consumed = used + e->used_bits;
    return e;
}

void expect_decodes_all(const std::vector<uint8_t> &lengths, unsigned simple_count, int requested)
{
    Built b;
    build(b, lengths, simple_count, requested);
    ASSERT_LE(b.status, 1);
    std::vector<uint32_t> codes = canonical_codes(lengths);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0)
            continue;
        // Bits after the code must not matter: fill them with ones.
        uint32_t stream = codes[s] | (0xFFFFFFFFu << lengths[s]);
        unsigned consumed = 0;
        const DecodeEntry *e = lookup(b.table, b.bits, stream, &consumed);
        ASSERT_EQ(e->base_value, s) << "symbol " << s;
        ASSERT_EQ(consumed, lengths[s]) << "symbol " << s;
    }
}

std::vector<uint8_t> fixed_literal_lengths()
{
    return fixed_literal_code().lengths;
}

} // namespace

TEST(DecodeTable, StatusesOfLengthSets)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> lengths;
        int status;
    } cases[] = {
        {"complete", {2, 2, 2, 2}, TABLE_OK},
        {"one code of length 1", {0, 1, 0}, TABLE_OK},
        {"incomplete", {2, 2, 2, 0}, TABLE_INCOMPLETE},
        {"one code of length 2", {2}, TABLE_INCOMPLETE},
        {"over-subscribed", {1, 1, 1}, TABLE_OVERSUBSCRIBED},
        {"over-subscribed at the longest length", {1, 2, 3, 3, 3}, TABLE_OVERSUBSCRIBED},
        {"length above 16", {1, 17}, TABLE_OVERSUBSCRIBED},
    };
    for (const Case &c : cases) {
        Built b;
        build(b, c.lengths, 300, 9);
        EXPECT_EQ(b.status, c.status) << c.what;
        EXPECT_EQ(b.table != nullptr, c.status <= 1) << c.what;
    }
}

TEST(DecodeTable, AllZeroLengthsGiveNoTable)
{
    Built b;
    build(b, std::vector<uint8_t>(30, 0), 0, 6);
    EXPECT_EQ(b.status, TABLE_OK);
    EXPECT_EQ(b.table, nullptr);
    EXPECT_EQ(b.bits, 0);
}

TEST(DecodeTable, FixedLiteralTableLevels)
{
    Built b;
    build(b, fixed_literal_lengths(), 288, 7);
    ASSERT_EQ(b.status, TABLE_OK);
    EXPECT_EQ(b.bits, 7);
    unsigned links1 = 0, links2 = 0, leaves = 0;
    for (int i = 0; i < 128; ++i) {
        const DecodeEntry &e = b.table[i];
        if (is_link(e)) {
            EXPECT_EQ(e.used_bits, 7);
            if (e.kind == 17)
                ++links1;
            if (e.kind == 18)
                ++links2;
        } else {
            EXPECT_EQ(e.kind, KIND_END_OF_BLOCK) << i; // symbols 256..279
            EXPECT_EQ(e.used_bits, 7);
            ++leaves;
        }
    }
    // 24 codes of 7 bits; 152 8-bit codes in 76 one-bit sub-tables; 112
    // 9-bit codes in 28 two-bit sub-tables.
    EXPECT_EQ(leaves, 24u);
    EXPECT_EQ(links1, 76u);
    EXPECT_EQ(links2, 28u);
    expect_decodes_all(fixed_literal_lengths(), 288, 7);
}

TEST(DecodeTable, FixedDistanceTableIsSixBitsWide)
{
    // 30 codes of 5 bits do not fill the 5-bit level: it gets one bit more.
    uint16_t bases[30], extras[30];
    for (int i = 0; i < 30; ++i)
        bases[i] = static_cast<uint16_t>(i), extras[i] = 0;
    Built d;
    build(d, std::vector<uint8_t>(30, 5), 0, 5, bases, extras);
    EXPECT_EQ(d.status, TABLE_INCOMPLETE);
    EXPECT_EQ(d.bits, 6);
    // The two unowned 5-bit patterns (11110 and 11111, reversed 01111 and
    // 11111) are invalid whatever the sixth bit.
    EXPECT_EQ(d.table[0x0F].kind, KIND_INVALID);
    EXPECT_EQ(d.table[0x1F].kind, KIND_INVALID);
    EXPECT_EQ(d.table[0x3F].kind, KIND_INVALID);
    EXPECT_EQ(d.table[0].base_value, 0);
    EXPECT_EQ(d.table[0].used_bits, 5);
}

TEST(DecodeTable, EveryCodeDecodesToItsSymbol)
{
    // Random complete length sets (made by splitting leaves of a code tree)
    // at several requested widths, including codes of 15 and 16 bits.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        unsigned symbols = 2 + random() % 287;
        unsigned max_length = round % 2 ? 15 : 16;
        std::vector<uint8_t> leaves = {1, 1};
        while (leaves.size() < symbols) {
            std::size_t i = random() % leaves.size();
            if (leaves[i] >= max_length)
                continue;
            ++leaves[i];
            leaves.push_back(leaves[i]);
        }
        std::vector<uint8_t> lengths(std::min<std::size_t>(288, symbols + random() % 10), 0);
        std::vector<std::size_t> slots(lengths.size());
        for (std::size_t i = 0; i < slots.size(); ++i)
            slots[i] = i;
        std::shuffle(slots.begin(), slots.end(), random);
        for (std::size_t i = 0; i < leaves.size(); ++i)
            lengths[slots[i]] = leaves[i];
        // Dropping one code makes the set incomplete but still decodable.
        if (round % 3 == 0)
            lengths[slots[0]] = 0;
        int requested = 1 + static_cast<int>(random() % 12);
        SCOPED_TRACE(round);
        expect_decodes_all(lengths, 300, requested);
    }
}
