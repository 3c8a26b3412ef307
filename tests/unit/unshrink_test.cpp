// Unshrink on hand-made code sequences (the cases real archives rarely
// show), on damaged data, and the partial clearing.
#include <gtest/gtest.h>

#include <algorithm>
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
        // 257=AB 258=BA 259=ABC 260=CD 261=DA 262=ABCA.  The first clearing
        // keeps 257 and 259 (prefixes of 259 and 262) and frees the rest;
        // 259 is then in use above the lowest free code, 258, and a leaf.
        // The second clearing frees it (and keeps 257, still 259's prefix
        // when the clearing starts), so B makes 258=AB and 259 is the code
        // being defined: BB.
        ShrinkCase{"ClearingFreesLeavesAboveTheLowestFreeCode",
                   {{A, 9},
                    {B, 9},
                    {257, 9},
                    {C, 9},
                    {D, 9},
                    {259, 9},
                    {A, 9},
                    {256, 9},
                    {2, 9},
                    {256, 9},
                    {2, 9},
                    {B, 9},
                    {259, 9}},
                   text("ABABCDABCABBB")},
        // Control sequences before the first code are honoured too.
        ShrinkCase{
            "WidenBeforeFirstCode", {{256, 9}, {1, 9}, {A, 10}, {B, 10}, {257, 10}}, text("ABAB")},
        ShrinkCase{
            "ClearBeforeFirstCode", {{256, 9}, {2, 9}, {A, 9}, {B, 9}, {257, 9}}, text("ABAB")},
        ShrinkCase{"UnknownControlBeforeFirstCode",
                   {{256, 9}, {7, 9}, {256, 9}, {1, 9}, {A, 10}},
                   text("A")},
        ShrinkCase{"OnlyControlSequences", {{256, 9}, {1, 9}, {256, 10}, {2, 10}}, text("")},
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

// The member ends at its last whole code, whatever the reader's buffer
// width and however early it fetched the last bytes: bits left over that
// make no whole code are dropped, and whole codes in trailing zero bytes
// decode like any other (code 0, the byte 0).  Every padding of 9- and
// 13-bit codes, with 0 to 2 zero bytes after the data.
TEST(Unshrink, EndsAtTheLastWholeCode)
{
    for (unsigned size : {9u, 13u})
        for (unsigned literals = 1; literals <= 48; ++literals)
            for (unsigned trailing = 0; trailing <= 2; ++trailing) {
                BitWriter w;
                unsigned width = 9;
                for (; width < size; ++width) {
                    w.put(256, width);
                    w.put(1, width);
                }
                Bytes expected;
                for (unsigned i = 0; i < literals; ++i) {
                    const unsigned char byte = static_cast<unsigned char>('a' + i % 26);
                    w.put(byte, width);
                    expected.push_back(byte);
                }
                Bytes data = w.bytes();
                const std::size_t spare = 8 * (data.size() + trailing) - w.bit_count();
                data.insert(data.end(), trailing, 0);
                expected.insert(expected.end(), spare / width, 0);
                CodecResult r = unshrink(data);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, expected) << size << "-bit codes, " << literals << " literals, "
                                           << trailing << " zero bytes after";
            }
}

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

namespace
{

// The code table as the format defines it, for comparison: every string is
// expanded through its prefix chain.  Also writes the code sequences the
// test feeds to the decoder.
class ShrinkModel
{
  public:
    static constexpr unsigned FREE = 0xFFFF;
    static constexpr unsigned LIMIT = 8192;

    ShrinkModel() : prefix(LIMIT, FREE), suffix(LIMIT, 0)
    {
        for (unsigned c = 0; c < 256; ++c) {
            prefix[c] = 0;
            suffix[c] = static_cast<unsigned char>(c);
        }
    }

    // The string of code, or false when expanding it would not end (only
    // codes of damaged data).
    bool expand(unsigned code, Bytes &string) const
    {
        string.clear();
        while (code >= 257) {
            if (string.size() > 8000)
                return false;
            if (prefix[code] == FREE) {
                string.push_back(first);
                code = previous;
            } else {
                string.push_back(suffix[code]);
                code = prefix[code];
            }
        }
        string.push_back(suffix[code]);
        std::reverse(string.begin(), string.end());
        return true;
    }

    void emit_first(unsigned code, BitWriter &w)
    {
        w.put(code, 9);
        first = static_cast<unsigned char>(code);
        out.push_back(first);
        previous = code;
    }

    void emit(unsigned code, const Bytes &string, BitWriter &w)
    {
        w.put(code, size);
        out.insert(out.end(), string.begin(), string.end());
        first = string[0];
        if (free_code < LIMIT) {
            prefix[free_code] = previous;
            suffix[free_code] = first;
            do
                ++free_code;
            while (free_code < LIMIT && prefix[free_code] != FREE);
        }
        previous = code;
    }

    void widen(BitWriter &w)
    {
        w.put(256, size);
        w.put(1, size);
        ++size;
    }

    void clear(BitWriter &w)
    {
        w.put(256, size);
        w.put(2, size);
        // Every code in use that is no code's prefix goes free, wherever it
        // lies (after an earlier clearing codes in use may lie above the
        // lowest free one).
        std::vector<bool> is_prefix(LIMIT, false);
        for (unsigned c = 257; c < LIMIT; ++c)
            if (prefix[c] != FREE)
                is_prefix[prefix[c]] = true;
        for (unsigned c = 257; c < LIMIT; ++c)
            if (!is_prefix[c])
                prefix[c] = FREE;
        free_code = 257;
        while (free_code < LIMIT && prefix[free_code] != FREE)
            ++free_code;
    }

    std::vector<unsigned> prefix;
    Bytes suffix;
    unsigned free_code = 257;
    unsigned size = 9;
    unsigned previous = 0;
    unsigned char first = 0;
    Bytes out;
};

} // namespace

// Strings copied from where they were last written must be the strings of
// the code table at every point: after partial clearings (which free codes
// and give them out again, and may free the previous code itself), across
// the flushes of the 65536-byte stage and for strings written long before.
// Random code sequences over a few symbols, so that codes grow long and
// are used often, are compared with the table's own expansion.
TEST(Unshrink, StringsCopiedFromTheOutputAreThoseOfTheTable)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        ShrinkModel model;
        BitWriter w;
        uint32_t x = seed * 2654435761u + 12345;
        auto next = [&x](uint32_t n) {
            x = x * 1664525u + 1013904223u;
            return (x >> 8) % n;
        };
        model.emit_first('a', w);
        Bytes string;
        for (int step = 0; step < 120000; ++step) {
            const uint32_t pick = next(1000);
            // Codes are as wide as the code size: it grows when the new
            // codes need it, and now and then before.
            if ((pick == 0 || model.free_code >= 1u << model.size) && model.size < 13) {
                model.widen(w);
                continue;
            }
            if (pick == 1 && (seed != 1 || step > 60000)) {
                model.clear(w);
                continue;
            }
            // Mostly codes in use (near the newest ones, or anywhere), some
            // literals, and now and then the code being defined.
            unsigned code;
            if (pick < 60) {
                code = 'a' + next(4);
            } else if (pick < 80) {
                code = model.free_code;
            } else {
                const unsigned top = model.free_code > 257 ? model.free_code : 258;
                code = pick < 600 && top > 300 ? top - 1 - next(40) : 257 + next(top - 257);
            }
            if (code >= 1u << model.size ||
                (code >= 257 && code != model.free_code && model.prefix[code] == ShrinkModel::FREE))
                code = 'a' + next(4);
            if (code == 256 || !model.expand(code, string))
                continue;
            model.emit(code, string, w);
        }
        CodecResult r = unshrink(w.bytes());
        EXPECT_EQ(r.status, 0);
        EXPECT_GT(model.out.size(), 200000u);
        EXPECT_EQ(r.out.size(), model.out.size()) << seed;
        EXPECT_TRUE(r.out == model.out) << seed;
    }
}
