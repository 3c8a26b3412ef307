// Explode on hand-made streams (a small implode writer below), on damaged
// trees and data, and the input-use check.
#include <gtest/gtest.h>

#include "codec_harness.h"
#include "codecs/explode.h"
#include "encoders.h"

namespace
{

constexpr unsigned FLAG_8K = 2, FLAG_THREE_TREES = 4;

// Canonical codes of a list of bit lengths (by length, then symbol), the
// codes the table builder enumerates; implode stores them inverted, first
// bit the code's highest.
std::vector<uint32_t> canonical_codes(const std::vector<unsigned> &lengths)
{
    std::vector<uint32_t> codes(lengths.size());
    uint32_t code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len)
                codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

// The run-length description of a tree: count - 1, then one byte per run
// of up to 16 equal lengths.
Bytes describe(const std::vector<unsigned> &lengths)
{
    Bytes runs;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t n = 1;
        while (i + n < lengths.size() && lengths[i + n] == lengths[i] && n < 16)
            ++n;
        runs.push_back(static_cast<unsigned char>(((n - 1) << 4) | (lengths[i] - 1)));
        i += n;
    }
    Bytes out{static_cast<unsigned char>(runs.size() - 1)};
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

std::vector<unsigned> uniform(std::size_t n, unsigned len)
{
    return std::vector<unsigned>(n, len);
}

// Complete trees with long codes, so that lookups go through sub-tables:
// 64 symbols with lengths 1..4, 9 and 10; 256 symbols with 1..7, 14, 15.
std::vector<unsigned> deep_64()
{
    std::vector<unsigned> l = {1, 2, 3, 4, 9, 9, 9, 9};
    l.resize(64, 10);
    return l;
}
std::vector<unsigned> deep_256()
{
    std::vector<unsigned> l = {1, 2, 3, 4, 5, 6, 7, 14, 14, 14, 14, 14, 14, 14};
    l.resize(256, 15);
    return l;
}

class ImplodeWriter
{
  public:
    ImplodeWriter(unsigned flags, std::vector<unsigned> literal = uniform(256, 8),
                  std::vector<unsigned> length = uniform(64, 6),
                  std::vector<unsigned> distance = uniform(64, 6))
        : flags_(flags), literal_(literal), length_(length), distance_(distance),
          literal_codes_(canonical_codes(literal)), length_codes_(canonical_codes(length)),
          distance_codes_(canonical_codes(distance))
    {
        if (flags & FLAG_THREE_TREES)
            trees_ = describe(literal);
        Bytes l = describe(length), d = describe(distance);
        trees_.insert(trees_.end(), l.begin(), l.end());
        trees_.insert(trees_.end(), d.begin(), d.end());
    }

    void literal(unsigned char b)
    {
        w_.put(1, 1);
        if (flags_ & FLAG_THREE_TREES)
            code(literal_codes_[b], literal_[b]);
        else
            w_.put(b, 8);
    }
    void literals(const Bytes &bytes)
    {
        for (unsigned char b : bytes)
            literal(b);
    }

    void match(unsigned distance, unsigned length)
    {
        unsigned low = flags_ & FLAG_8K ? 7 : 6;
        unsigned d = distance - 1;
        w_.put(0, 1);
        w_.put(d & ((1u << low) - 1), low);
        code(distance_codes_[d >> low], distance_[d >> low]);
        unsigned shortest = flags_ & FLAG_THREE_TREES ? 3 : 2;
        EXPECT_GE(length, shortest);
        EXPECT_LE(length, shortest + 63 + 255);
        unsigned l = length - shortest;
        unsigned symbol = l < 63 ? l : 63;
        code(length_codes_[symbol], length_[symbol]);
        if (symbol == 63)
            w_.put(l - 63, 8);
    }

    // The member's data: the tree descriptions, then the bit stream.
    Bytes bytes() const
    {
        Bytes out = trees_;
        out.insert(out.end(), w_.bytes().begin(), w_.bytes().end());
        return out;
    }
    const Bytes &trees() const { return trees_; }

  private:
    void code(uint32_t c, unsigned len)
    {
        for (unsigned i = len; i-- > 0;)
            w_.put(((c >> i) & 1) ^ 1, 1);
    }

    unsigned flags_;
    std::vector<unsigned> literal_, length_, distance_;
    std::vector<uint32_t> literal_codes_, length_codes_, distance_codes_;
    Bytes trees_;
    BitWriter w_;
};

CodecResult explode_run(unsigned flags, const Bytes &data, uint32_t size, int64_t csize = -1)
{
    CodecCase c;
    c.method = 6;
    c.flags = flags;
    c.data = data;
    c.uncompressed_size = size;
    c.compressed_size = csize;
    return run_codec(c);
}

// Expected output of literals and matches with plain LZ77 semantics, zeros
// before the first byte.
struct Lz {
    Bytes out;
    void lit(const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }
    void match(std::size_t distance, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
    }
};

struct ExplodeCase {
    const char *name;
    unsigned flags;
    std::vector<std::pair<Bytes, std::pair<unsigned, unsigned>>> steps; // literals, then a match
};

class ExplodeStreams : public ::testing::TestWithParam<ExplodeCase>
{
};

TEST_P(ExplodeStreams, DecodeToTheExpectedBytes)
{
    const ExplodeCase &c = GetParam();
    for (bool deep : {false, true}) {
        ImplodeWriter w = deep ? ImplodeWriter(c.flags, deep_256(), deep_64(), deep_64())
                               : ImplodeWriter(c.flags);
        Lz lz;
        for (const auto &step : c.steps) {
            w.literals(step.first);
            lz.lit(step.first);
            if (step.second.second) {
                w.match(step.second.first, step.second.second);
                lz.match(step.second.first, step.second.second);
            }
        }
        CodecResult r = explode_run(c.flags, w.bytes(), static_cast<uint32_t>(lz.out.size()));
        EXPECT_EQ(r.status, 0) << (deep ? "deep trees" : "flat trees");
        EXPECT_TRUE(r.out == lz.out) << (deep ? "deep trees" : "flat trees");
        if (r.out != lz.out) {
            std::size_t i = 0;
            while (i < r.out.size() && i < lz.out.size() && r.out[i] == lz.out[i])
                ++i;
            ADD_FAILURE() << "first difference at " << i << " of " << r.out.size() << "/"
                          << lz.out.size();
        }
    }
}

const Bytes lead_32770 = pseudo_random(32770, 21);

INSTANTIATE_TEST_SUITE_P(
    Edge, ExplodeStreams,
    ::testing::Values(
        // The source lies before the first byte: zeros while the window
        // has not wrapped, whatever it held before.
        ExplodeCase{"MatchBeforeFirstByteGivesZeros", 0, {{{'a'}, {3, 4}}, {{'b'}, {0, 0}}}},
        ExplodeCase{"MatchBeforeFirstByte8K3Trees",
                    FLAG_8K | FLAG_THREE_TREES,
                    {{{'a', 'b'}, {8000, 300}}}},
        // After the first flush the same kind of distance reads the window.
        ExplodeCase{"MatchAfterFirstFlushReadsTheWindow",
                    FLAG_8K,
                    {{lead_32770, {5, 40}}, {{}, {8192, 321 - 1}}}},
        ExplodeCase{"LongestMatchTwoTrees", 0, {{{'x', 'y', 'z'}, {3, 320}}}},
        ExplodeCase{"LongestMatchThreeTrees", FLAG_THREE_TREES, {{{'x', 'y', 'z'}, {3, 321}}}},
        ExplodeCase{"FarthestMatch4K",
                    FLAG_THREE_TREES,
                    {{pseudo_random(5000, 4), {4096, 100}}, {{}, {1, 200}}}},
        ExplodeCase{"MatchesAcrossTheWindowEnd",
                    FLAG_8K | FLAG_THREE_TREES,
                    {{pseudo_random(32700, 6), {7, 300}}, {{}, {9, 321}}, {{'q'}, {1, 3}}}},
        ExplodeCase{"EmptyMember", FLAG_THREE_TREES, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The trees alone, with nothing to decode, consume exactly the data.
TEST(Explode, EmptyMemberConsumesTheTreesExactly)
{
    for (unsigned flags : {0u, FLAG_THREE_TREES | FLAG_8K}) {
        ImplodeWriter w(flags);
        EXPECT_EQ(explode_run(flags, w.trees(), 0).status, EXPLODE_OK);
        Bytes more = w.trees();
        more.push_back(0);
        CodecResult r = explode_run(flags, more, 0);
        EXPECT_EQ(r.status, EXPLODE_SIZE_MISMATCH);
        EXPECT_EQ(explode_bytes_used, w.trees().size());
        EXPECT_TRUE(r.out.empty());
    }
}

// Bytes left after the declared size was produced are counted as unused;
// data that needs bytes past the compressed size counts the bytes fetched
// past it.
TEST(Explode, InputUseCheck)
{
    ImplodeWriter w(FLAG_THREE_TREES);
    Bytes text = pseudo_random(1000, 8);
    w.literals(text);
    w.match(500, 200);
    Bytes data = w.bytes();
    const uint32_t size = 1200;

    EXPECT_EQ(explode_run(FLAG_THREE_TREES, data, size).status, EXPLODE_OK);

    Bytes trailing = data;
    trailing.insert(trailing.end(), {1, 2, 3});
    CodecResult r = explode_run(FLAG_THREE_TREES, trailing, size);
    EXPECT_EQ(r.status, EXPLODE_SIZE_MISMATCH);
    EXPECT_EQ(explode_bytes_used, data.size());
    EXPECT_EQ(r.out.size(), size);

    // The archive holds all of the data but the member claims 10 bytes
    // fewer: the decoder reads 1-bits past the end and needs more bytes.
    r = explode_run(FLAG_THREE_TREES, data, size, static_cast<int64_t>(data.size()) - 10);
    EXPECT_EQ(r.status, EXPLODE_SIZE_MISMATCH);
    EXPECT_GT(explode_bytes_used, data.size() - 10);
    EXPECT_EQ(r.out.size(), size);

    // A damaged header declaring a huge size: decoding stops a few KiB of
    // phantom 1-bits past the end instead of writing gigabytes.
    r = explode_run(FLAG_THREE_TREES, data, 0x7FFFFFFF);
    EXPECT_EQ(r.status, EXPLODE_SIZE_MISMATCH);
    EXPECT_GT(explode_bytes_used, data.size() + 4000);
    EXPECT_LT(r.out.size(), 100000u);
}

// A final match longer than what is left of the declared size is copied
// whole; the loop ends after it.
TEST(Explode, FinalMatchIsCopiedWhole)
{
    ImplodeWriter w(0);
    w.literal('a');
    w.match(1, 10);
    w.literal('b');
    CodecResult r = explode_run(0, w.bytes(), 5);
    EXPECT_EQ(r.out, Bytes(11, 'a'));
}

// 200000 compressed bytes request a 7-bit first level for the distance
// table, 200001 an 8-bit one; with codes of up to 10 bits both need
// sub-tables and must decode alike.
TEST(Explode, DistanceTableWidthAtTheSizeLimit)
{
    ImplodeWriter w(FLAG_8K, uniform(256, 8), deep_64(), deep_64());
    Lz lz;
    Bytes chunk = pseudo_random(1500, 13);
    while (w.bytes().size() < 195000) {
        w.literals(chunk);
        lz.lit(chunk);
        for (unsigned d : {1u, 129u, 700u, 8192u, 3000u}) {
            w.match(d, 60);
            lz.match(d, 60);
        }
    }
    Bytes data = w.bytes();
    for (int64_t csize : {200000, 200001}) {
        Bytes padded = data;
        padded.resize(static_cast<std::size_t>(csize), 0);
        CodecResult r = explode_run(FLAG_8K, padded, static_cast<uint32_t>(lz.out.size()), csize);
        EXPECT_EQ(r.status, EXPLODE_SIZE_MISMATCH) << csize;
        EXPECT_EQ(explode_bytes_used, data.size()) << csize;
        EXPECT_TRUE(r.out == lz.out) << csize;
    }
}

struct TreeCase {
    const char *name;
    unsigned flags;
    Bytes trees;
    int status;
};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ExplodeTrees : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(ExplodeTrees, BadTreesAreRefused)
{
    const TreeCase &c = GetParam();
    Bytes data = c.trees;
    data.resize(data.size() + 64, 0x55); // some data after the trees
    EXPECT_EQ(explode_run(c.flags, data, 100).status, c.status);
}

const Bytes ok64 = describe(uniform(64, 6));

INSTANTIATE_TEST_SUITE_P(
    Edge, ExplodeTrees,
    ::testing::Values(
        TreeCase{"LiteralTreeOf255", FLAG_THREE_TREES,
                 concat({describe(uniform(255, 8)), ok64, ok64}), EXPLODE_BAD_TREE},
        TreeCase{"LiteralTreeOf257", FLAG_THREE_TREES,
                 concat({describe(uniform(257, 8)), ok64, ok64}), EXPLODE_BAD_TREE},
        TreeCase{"LengthTreeOf63", 0, concat({describe(uniform(63, 6)), ok64}), EXPLODE_BAD_TREE},
        TreeCase{"DistanceTreeOf65", 0, concat({ok64, describe(uniform(65, 6))}), EXPLODE_BAD_TREE},
        TreeCase{"IncompleteTree", 0, concat({describe(uniform(64, 7)), ok64}), EXPLODE_INVALID},
        TreeCase{"OversubscribedTree", 0, concat({ok64, describe(uniform(64, 5))}),
                 EXPLODE_OVERSUBSCRIBED},
        TreeCase{"NoData", FLAG_THREE_TREES, {}, EXPLODE_BAD_TREE}),
    [](const auto &info) { return std::string(info.param.name); });

// Random data and members cut short end without a fault (the sanitizer
// build checks every access) and never report success with wrong bytes
// unnoticed: the status or the CRC tells.
TEST(Explode, RandomAndTruncatedDataEndsSafely)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        for (unsigned flags : {0u, FLAG_8K, FLAG_THREE_TREES, FLAG_8K | FLAG_THREE_TREES}) {
            Bytes data = pseudo_random(seed * 211, seed + flags);
            CodecResult r = explode_run(flags, data, 50000);
            EXPECT_GE(r.status, 0);
            EXPECT_LE(r.status, 5);
        }
    }
    // Valid trees followed by random bits: every code decodes.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        ImplodeWriter w(FLAG_8K | FLAG_THREE_TREES, deep_256(), deep_64(), deep_64());
        Bytes data = concat({w.trees(), pseudo_random(3000, seed)});
        CodecResult r = explode_run(FLAG_8K | FLAG_THREE_TREES, data, 100000);
        EXPECT_TRUE(r.status == EXPLODE_OK || r.status == EXPLODE_SIZE_MISMATCH);
    }
    // Members of our own encoder, of every variant, cut short.
    for (unsigned flags : {0u, FLAG_8K, FLAG_THREE_TREES, FLAG_8K | FLAG_THREE_TREES}) {
        Bytes text = pseudo_random(20000, flags + 5);
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<unsigned char>("implode member "[text[i] % 15]);
        Bytes data = kexenc::implode(text, flags);
        uint32_t crc = crc32_of(text);
        for (std::size_t keep :
             {std::size_t{0}, std::size_t{5}, data.size() / 2, data.size() - 1}) {
            CodecCase c;
            c.method = 6;
            c.flags = flags;
            c.uncompressed_size = static_cast<uint32_t>(text.size());
            c.data = Bytes(data.begin(), data.begin() + keep);
            CodecResult r = run_codec(c);
            EXPECT_TRUE(r.status != 0 || r.crc != crc) << "flags " << flags << " cut to " << keep;
        }
    }
}

} // namespace
