// Unshrink on hand-made code sequences (the cases real archives rarely
// show), on damaged data, and the partial clearing.
#include <gtest/gtest.h>

#include <cstring>

#include "codec_harness.h"

namespace
{

// A code sequence: each entry is (code, width in bits).
struct Code {
    unsigned value;
    unsigned width;
};

Bytes pack(const std::vector<Code> &codes)
{
    BitWriter w;
    for (const Code &c : codes)
        w.put(c.value, c.width);
    return w.bytes();
}

CodecResult unshrink(const Bytes &data)
{
    CodecCase c;
    c.method = 1;
    c.data = data;
    return run_codec(c);
}

Bytes text(const char *s)
{
    return Bytes(s, s + std::strlen(s));
}

struct ShrinkCase {
    const char *name;
    std::vector<Code> codes;
    Bytes expected;
};

class UnshrinkCodes : public ::testing::TestWithParam<ShrinkCase>
{
};

TEST_P(UnshrinkCodes, DecodeToTheExpectedBytes)
{
    const ShrinkCase &c = GetParam();
    CodecResult r = unshrink(pack(c.codes));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
}

constexpr unsigned A = 'A', B = 'B', C = 'C', D = 'D';

INSTANTIATE_TEST_SUITE_P(
    Edge, UnshrinkCodes,
    ::testing::Values(
        ShrinkCase{"Empty", {}, text("")},
        // The first code is emitted as its low byte, 256 or more included.
        ShrinkCase{"FirstCodeAbove255", {{0x141, 9}, {B, 9}}, text("AB")},
        // 257 is free_code here: the previous string plus its first byte.
        ShrinkCase{"CodeEqualToFreeCode", {{A, 9}, {257, 9}, {B, 9}}, text("AAAB")},
        ShrinkCase{
            "FreeCodeAfterLongerString", {{A, 9}, {B, 9}, {257, 9}, {259, 9}}, text("ABABABA")},
        // 256, 1: the value is read with 9 bits, the next code with 10.
        ShrinkCase{"WidenCodes", {{A, 9}, {256, 9}, {1, 9}, {B, 10}, {257, 10}}, text("ABAB")},
        // Widening to 13 bits four times is allowed.
        ShrinkCase{"WidenToThirteen",
                   {{A, 9},
                    {256, 9},
                    {1, 9},
                    {256, 10},
                    {1, 10},
                    {256, 11},
                    {1, 11},
                    {256, 12},
                    {1, 12},
                    {B, 13},
                    {257, 13}},
                   text("ABAB")},
        // Control values other than 1 and 2 do nothing.
        ShrinkCase{"UnknownControlValue", {{A, 9}, {256, 9}, {7, 9}, {B, 9}}, text("AB")},
        // 257=AB 258=BA 259=ABC; clearing frees the leaves 258 and 259,
        // keeps 257 (the prefix of 259), and 258 is given out next (CD).
        ShrinkCase{"PartialClearReusesLowestFreedCode",
                   {{A, 9},
                    {B, 9},
                    {257, 9},
                    {C, 9},
                    {256, 9},
                    {2, 9},
                    {D, 9},
                    {258, 9},
                    {257, 9},
                    {259, 9}},
                   text("ABABCDCDABDC")},
        // Damaged: a first code of 256 that becomes a prefix ends its
        // strings with byte 0, not with what the window held.
        ShrinkCase{"FirstCode256AsPrefix", {{256, 9}, {A, 9}, {257, 9}}, Bytes{0, 'A', 0, 'A'}},
        // Bits left over that do not make a whole code are ignored.
        ShrinkCase{"TrailingBitsIgnored", {{A, 9}, {B, 9}, {0x3F, 6}}, text("AB")},
        // Damaged: a fifth widening would exceed 13 bits; the member ends.
        ShrinkCase{"WidenPastThirteenEnds",
                   {{A, 9},
                    {256, 9},
                    {1, 9},
                    {256, 10},
                    {1, 10},
                    {256, 11},
                    {1, 11},
                    {256, 12},
                    {1, 12},
                    {256, 13},
                    {1, 13},
                    {B, 13}},
                   text("A")},
        // Damaged: 300 has no entry and refers to itself as the previous
        // code; the expansion would never end and stops at the stack size.
        ShrinkCase{"SelfReferenceStopsAtStackSize", {{0x12C, 9}, {0x12C, 9}, {B, 9}}, text(",")}),
    [](const auto &info) { return std::string(info.param.name); });

// Literal codes only: the 65536th byte fills the stage exactly once.
TEST(Unshrink, OutputOfWholeAndPartStages)
{
    for (std::size_t size : {65535u, 65536u, 65537u, 200000u}) {
        Bytes expected = pseudo_random(size, 7);
        BitWriter w;
        for (unsigned char b : expected)
            w.put(b, 9);
        CodecResult r = unshrink(w.bytes());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.size(), size);
        EXPECT_TRUE(r.out == expected) << size;
    }
}

// Text members need the conversion buffer; LF becomes CR LF.
TEST(Unshrink, TextMemberIsConverted)
{
    CodecCase c;
    c.method = 1;
    c.data = pack({{'a', 9}, {'\n', 9}, {'b', 9}});
    c.convert_text = true;
    CodecResult r = run_codec(c);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text("a\r\nb"));
    EXPECT_EQ(r.crc, crc32_of(text("a\nb")));
}

// Damaged input of every kind ends without a fault (the sanitizer build
// checks every access); the result then fails its CRC.
TEST(Unshrink, RandomAndTruncatedDataEndsSafely)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Bytes data = pseudo_random(seed * 997, seed);
        CodecResult r = unshrink(data);
        EXPECT_EQ(r.status, 0);
    }
    // Every 256, 2 in the random data runs the clearing over a full table:
    // long runs of 9-bit codes with frequent clears.
    BitWriter w;
    Bytes noise = pseudo_random(30000, 99);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        if (i % 1000 == 999) {
            w.put(256, 9);
            w.put(2, 9);
        } else {
            w.put(noise[i] | ((noise[(i * 7) % noise.size()] & 1) << 8), 9);
        }
    }
    EXPECT_EQ(unshrink(w.bytes()).status, 0);
}

} // namespace
