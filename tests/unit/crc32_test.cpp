// CRC-32 of the ZIP format: the loops of update_crc32() (the portable table
// loop and, where the processor has them, the carry-less-multiply loops of
// 128 and of 256 bits) against
// values from Python's zlib.crc32 and against the byte-at-a-time table rule,
// over every start alignment and many lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "extract/crc32.h"

namespace
{

using Bytes = std::vector<unsigned char>;

enum class Loop { Portable, Folding, WideFolding };

// The rule the design states, one byte at a time.
uint32_t byte_rule(uint32_t crc, const unsigned char *data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = crc32_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The generator the expected values were made with (the same in Python):
// x = x * 1103515245 + 12345 mod 2^32, each byte the top eight bits.
Bytes generated(std::size_t size, uint32_t seed)
{
    Bytes data(size);
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return data;
}

class Crc32Loop : public ::testing::TestWithParam<Loop>
{
  protected:
    void SetUp() override
    {
        saved = crc32_state;
        if (GetParam() == Loop::Folding && !saved.use_folding)
            GTEST_SKIP() << "this processor has no carry-less multiply";
        if (GetParam() == Loop::WideFolding && !saved.use_wide_folding)
            GTEST_SKIP() << "this processor or build has no 256-bit carry-less multiply";
        crc32_state.use_folding = GetParam() != Loop::Portable;
        crc32_state.use_wide_folding = GetParam() == Loop::WideFolding;
    }
    void TearDown() override { crc32_state = saved; }

    // CRC over a buffer of its own whose first byte is `offset` bytes past
    // an allocation, so that any read beyond either end is an overflow.
    static uint32_t crc_at(uint32_t crc, const Bytes &data, std::size_t offset)
    {
        std::unique_ptr<unsigned char[]> copy(new unsigned char[offset + data.size() + 1]);
        unsigned char *start = copy.get() + offset;
        if (!data.empty())
            std::memcpy(start, data.data(), data.size());
        return update_crc32(crc, start, data.size());
    }

    Crc32State saved{};
};

TEST_P(Crc32Loop, MatchesZlibCrc32)
{
    struct Case {
        Bytes data;
        uint32_t expected; // zlib.crc32 of the same bytes
    };
    const auto text = [](const char *s) { return Bytes(s, s + std::strlen(s)); };
    const Case cases[] = {
        {{}, 0x00000000u},
        {text("a"), 0xE8B7BE43u},
        {text("123456789"), 0xCBF43926u},
        {Bytes(65536, 0x00), 0xD7978EEBu},
        {Bytes(65536, 0xFF), 0xDEAB7E4Eu},
        {generated(100003, 3), 0x17CE4888u},
        {generated(1 << 20, 1), 0xE89C5BFBu},
        {generated((1 << 22) + 13, 2), 0x9975E183u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(~update_crc32(0xFFFFFFFFu, c.data.data(), c.data.size()), c.expected)
            << c.data.size() << " bytes";
}

TEST_P(Crc32Loop, AgreesWithTheByteRuleAtEveryAlignment)
{
    // Every length up to 160 (around the 16- and 64-byte steps of the
    // folding loop), every length from 240 to 400 (around the wide loop's
    // first lengths and its 128-byte steps) and random lengths up to 5000,
    // each from a random register at each of the 16 alignments.
    std::mt19937 random(11);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 160; ++n)
        lengths.push_back(n);
    for (std::size_t n = 240; n <= 400; ++n)
        lengths.push_back(n);
    for (int i = 0; i < 200; ++i)
        lengths.push_back(std::uniform_int_distribution<std::size_t>(0, 5000)(random));
    lengths.push_back(5000);
    for (std::size_t length : lengths) {
        Bytes data(length);
        for (auto &b : data)
            b = static_cast<unsigned char>(random());
        const uint32_t start = static_cast<uint32_t>(random());
        const uint32_t expected = byte_rule(start, data.data(), data.size());
        for (std::size_t offset = 0; offset < 16; ++offset)
            ASSERT_EQ(crc_at(start, data, offset), expected)
                << length << " bytes at offset " << offset;
    }
}

TEST_P(Crc32Loop, ContinuesAcrossCallsSplitAnywhere)
{
    const Bytes data = generated(3000, 5);
    const uint32_t whole = byte_rule(0xFFFFFFFFu, data.data(), data.size());
    for (std::size_t split :
         {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 256u, 1000u, 2744u, 2936u, 2999u, 3000u}) {
        uint32_t crc = update_crc32(0xFFFFFFFFu, data.data(), split);
        crc = update_crc32(crc, data.data() + split, data.size() - split);
        EXPECT_EQ(crc, whole) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLoop, Crc32Loop,
                         ::testing::Values(Loop::Portable, Loop::Folding, Loop::WideFolding),
                         [](const ::testing::TestParamInfo<Loop> &info) {
                             return info.param == Loop::Portable  ? "Portable"
                                    : info.param == Loop::Folding ? "Folding"
                                                                  : "WideFolding";
                         });

} // namespace
