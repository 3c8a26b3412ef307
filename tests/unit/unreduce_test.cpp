// Unreduce on hand-made streams: follower sets, the escape sequences of
// each factor, the window's edges, and damaged data.
#include <gtest/gtest.h>

#include "codec_harness.h"

namespace
{

// Writes a reduced stream: the follower sets, then the intermediate bytes,
// each coded against the previous byte's set as the decoder expects.
class ReduceWriter
{
  public:
    explicit ReduceWriter(std::vector<Bytes> sets = {}) : sets_(std::move(sets))
    {
        sets_.resize(256);
        for (int v = 255; v >= 0; --v) {
            w_.put(static_cast<uint32_t>(sets_[v].size()), 6);
            for (unsigned char b : sets_[v])
                w_.put(b, 8);
        }
    }

    // One intermediate byte; index_override forces an index (damaged data).
    void intermediate(unsigned char x, int index_override = -1)
    {
        const Bytes &set = sets_[previous_];
        if (!set.empty()) {
            unsigned width = 1;
            while ((1u << width) < set.size())
                ++width;
            int index = index_override;
            for (std::size_t i = 0; index < 0 && i < set.size(); ++i)
                if (set[i] == x)
                    index = static_cast<int>(i);
            if (index >= 0) {
                w_.put(0, 1);
                w_.put(static_cast<uint32_t>(index), width);
                previous_ = index < static_cast<int>(set.size()) ? set[index] : x;
                return;
            }
            w_.put(1, 1);
        }
        w_.put(x, 8);
        previous_ = x;
    }

    void literal(unsigned char b)
    {
        intermediate(b);
        if (b == 144)
            intermediate(0);
    }
    void literals(const Bytes &bytes)
    {
        for (unsigned char b : bytes)
            literal(b);
    }

    // A copy of length bytes from distance back, in the escape form of
    // factor f (1..4).
    void copy(unsigned f, unsigned length, unsigned distance)
    {
        unsigned shift = 8 - f;
        unsigned mask = (1u << shift) - 1;
        unsigned l = length - 3, d = distance - 1;
        intermediate(144);
        if (l < mask) {
            intermediate(static_cast<unsigned char>(l | ((d >> 8) << shift)));
        } else {
            intermediate(static_cast<unsigned char>(mask | ((d >> 8) << shift)));
            intermediate(static_cast<unsigned char>(l - mask));
        }
        intermediate(static_cast<unsigned char>(d & 255));
    }

    const Bytes &bytes() const { return w_.bytes(); }

  private:
    std::vector<Bytes> sets_;
    BitWriter w_;
    unsigned char previous_ = 0;
};

CodecResult unreduce(unsigned factor, const Bytes &data, uint32_t size)
{
    CodecCase c;
    c.method = factor + 1;
    c.data = data;
    c.uncompressed_size = size;
    return run_codec(c);
}

Bytes repeat(unsigned char b, std::size_t n)
{
    return Bytes(n, b);
}
Bytes join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ReduceCase {
    const char *name;
    unsigned factor;
    void (*write)(ReduceWriter &);
    Bytes expected;
};

class UnreduceStreams : public ::testing::TestWithParam<ReduceCase>
{
};

TEST_P(UnreduceStreams, DecodeToTheExpectedBytes)
{
    const ReduceCase &c = GetParam();
    ReduceWriter w;
    c.write(w);
    CodecResult r = unreduce(c.factor, w.bytes(), static_cast<uint32_t>(c.expected.size()));
    EXPECT_EQ(r.out.size(), c.expected.size());
    EXPECT_TRUE(r.out == c.expected);
}

const Bytes random_4096 = pseudo_random(4096, 3);
const Bytes random_64 = pseudo_random(64, 7);

INSTANTIATE_TEST_SUITE_P(
    Edge, UnreduceStreams,
    ::testing::Values(
        ReduceCase{"EscapeThenZeroIs144",
                   2,
                   [](ReduceWriter &w) {
                       w.literals({'a', 144, 'b'});
                   },
                   {'a', 144, 'b'}},
        ReduceCase{"LongestCopyFactor1", 1,
                   [](ReduceWriter &w) {
                       w.literal('x');
                       w.copy(1, 385, 1);
                   },
                   repeat('x', 386)},
        ReduceCase{"LongestDistanceFactor4", 4,
                   [](ReduceWriter &w) {
                       w.literals(random_4096);
                       w.copy(4, 10, 4096);
                   },
                   join(random_4096, Bytes(random_4096.begin(), random_4096.begin() + 10))},
        ReduceCase{"LongestDistanceFactor1", 1,
                   [](ReduceWriter &w) {
                       w.literals(Bytes(random_4096.begin(), random_4096.begin() + 512));
                       w.copy(1, 4, 512);
                   },
                   join(Bytes(random_4096.begin(), random_4096.begin() + 512),
                        Bytes(random_4096.begin(), random_4096.begin() + 4))},
        // Before the window first fills, a source before the member's
        // first byte reads as zeros, whatever the window held before.
        ReduceCase{"CopyBeforeFirstByteGivesZeros",
                   3,
                   [](ReduceWriter &w) {
                       w.literal('q');
                       w.copy(3, 5, 3);
                   },
                   {'q', 0, 0, 'q', 0, 0}},
        ReduceCase{"ExactlyOneWindow", 2,
                   [](ReduceWriter &w) { w.literals(pseudo_random(16384, 5)); },
                   pseudo_random(16384, 5)},
        ReduceCase{"EmptyMember", 1, [](ReduceWriter &) {}, {}},
        // The declared size ends the member while the data goes on: after
        // the first or the second of two literals taken from one refill.
        ReduceCase{"SizeEndsAfterAnOddLiteral", 2, [](ReduceWriter &w) { w.literals(random_64); },
                   Bytes(random_64.begin(), random_64.begin() + 31)},
        ReduceCase{"SizeEndsAfterAnEvenLiteral", 2, [](ReduceWriter &w) { w.literals(random_64); },
                   Bytes(random_64.begin(), random_64.begin() + 32)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Unreduce, LongestCopyFactor4RepeatsAPattern)
{
    ReduceWriter w;
    w.literals({'x', 'y'});
    w.copy(4, 273, 2);
    Bytes expected;
    for (int i = 0; i < 275; ++i)
        expected.push_back(i % 2 ? 'y' : 'x');
    CodecResult r = unreduce(4, w.bytes(), 275);
    EXPECT_TRUE(r.out == expected);
}

// A copy that wraps the 16 KiB window reads what the window holds.
TEST(Unreduce, CopyAcrossTheWindowEdge)
{
    Bytes lead = pseudo_random(16380, 11);
    ReduceWriter w;
    w.literals(lead);
    w.copy(2, 200, 1000);
    w.copy(2, 50, 16);
    Bytes expected = lead;
    for (int i = 0; i < 200; ++i)
        expected.push_back(expected[expected.size() - 1000]);
    for (int i = 0; i < 50; ++i)
        expected.push_back(expected[expected.size() - 16]);
    CodecResult r = unreduce(2, w.bytes(), static_cast<uint32_t>(expected.size()));
    EXPECT_TRUE(r.out == expected);
}

// The fast loop decodes whole escape sequences and stops a few bytes
// before the end of the 2048-byte input block; the careful reader then
// takes the bytes up to the block's end and beyond, and hands back only
// between sequences.  Each sequence form starts at every byte from 16
// before to 8 after the block's end, so that the switch falls before and
// after each of its bytes.  With empty follower sets every intermediate
// byte is 8 bits and the sets take 192 bytes.
TEST(Unreduce, SequencesAcrossTheInputBlockEnd)
{
    struct Form {
        const char *name;
        unsigned factor;
        void (*write)(ReduceWriter &);
        void (*expand)(Bytes &);
    };
    const Form forms[] = {
        {"escaped 144", 3, [](ReduceWriter &w) { w.literal(144); },
         [](Bytes &e) { e.push_back(144); }},
        // 144, length and high distance bits, distance.
        {"copy of three bytes", 3, [](ReduceWriter &w) { w.copy(3, 20, 300); },
         [](Bytes &e) {
             for (int i = 0; i < 20; ++i)
                 e.push_back(e[e.size() - 300]);
         }},
        // 144, the longest length part, the rest of the length, distance.
        {"copy with a length byte", 1, [](ReduceWriter &w) { w.copy(1, 200, 7); },
         [](Bytes &e) {
             for (int i = 0; i < 200; ++i)
                 e.push_back(e[e.size() - 7]);
         }},
    };
    constexpr std::size_t SETS_BYTES = 192, BLOCK = 2048;
    for (const Form &form : forms) {
        for (std::size_t start = BLOCK - 16; start <= BLOCK + 8; ++start) {
            ReduceWriter w;
            Bytes expected;
            for (std::size_t i = 0; i < start - SETS_BYTES; ++i)
                expected.push_back(static_cast<unsigned char>(1 + i % 97));
            w.literals(expected);
            form.write(w);
            form.expand(expected);
            const Bytes tail = {'e', 'n', 'd', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            w.literals(tail);
            expected.insert(expected.end(), tail.begin(), tail.end());
            CodecResult r =
                unreduce(form.factor, w.bytes(), static_cast<uint32_t>(expected.size()));
            EXPECT_TRUE(r.out == expected) << form.name << " at byte " << start;
        }
    }
}

// Matches copied in 16- or 8-byte steps end at every byte around 16
// before the window's end, where the steps give way to the careful copy;
// a match of the longest distance after the window's end then reads the
// previous pass, which the steps' excess must not have touched.
TEST(Unreduce, MatchesEndingNearTheWindowEnd)
{
    constexpr std::size_t WINDOW = 16384;
    // 15 and 8 bytes short of whole 16-byte steps.
    for (std::size_t length : {33u, 40u}) {
        for (unsigned distance : {8u, 15u, 16u, 17u, 100u}) {
            for (std::size_t end = WINDOW - 24; end <= WINDOW; ++end) {
                Bytes expected = pseudo_random(end - length, static_cast<uint32_t>(end));
                for (unsigned char &b : expected)
                    b = b == 144 ? 145 : b;
                // The follower slots lie right after the window: a step
                // stored past its end would change byte 0's followers.
                std::vector<Bytes> sets(256);
                sets[0] = {'a', 'b', 'c'};
                ReduceWriter w(sets);
                w.literals(expected);
                w.copy(4, length, distance);
                for (std::size_t i = 0; i < length; ++i)
                    expected.push_back(expected[expected.size() - distance]);
                w.literals({0, 'a', 0, 'b', 'c'});
                expected.insert(expected.end(), {0, 'a', 0, 'b', 'c'});
                w.copy(4, 60, 4096);
                for (int i = 0; i < 60; ++i)
                    expected.push_back(expected[expected.size() - 4096]);
                CodecResult r = unreduce(4, w.bytes(), static_cast<uint32_t>(expected.size()));
                EXPECT_TRUE(r.out == expected)
                    << "length " << length << ", distance " << distance << ", end " << end;
            }
        }
    }
}

// Followers selected by index, a byte outside the set (flag 1) and a byte
// whose set is empty (no flag bit at all).
TEST(Unreduce, FollowerSetsSelectBytes)
{
    std::vector<Bytes> sets(256);
    sets['a'] = {'b', 'c', 'a'}; // 3 followers: 2-bit indexes
    sets['b'] = {'a'};           // 1 follower: 1-bit index
    sets[0] = {'a'};             // the first byte follows byte value 0
    ReduceWriter w(sets);
    Bytes input = {'a', 'b', 'a', 'c', 'z', 'a', 'a', 'q', 'b', 'a'};
    w.literals(input);
    for (unsigned factor = 1; factor <= 4; ++factor) {
        CodecResult r = unreduce(factor, w.bytes(), static_cast<uint32_t>(input.size()));
        EXPECT_TRUE(r.out == input) << factor;
    }
}

// A follower count of 0 means plain 8-bit bytes; a stream written that way
// decodes only if the decoder reads no flag bit.
TEST(Unreduce, EmptyFollowerSetTakesPlainBytes)
{
    BitWriter w;
    for (int v = 0; v < 256; ++v)
        w.put(0, 6);
    for (unsigned char b : {'k', 'e', 'x'})
        w.put(b, 8);
    CodecResult r = unreduce(1, w.bytes(), 3);
    EXPECT_EQ(r.out, (Bytes{'k', 'e', 'x'}));
}

// Inside a long stream, where the decoder takes bits a word at a time: the
// last follower of sets of every index width, then, where the width leaves
// room, an index past the count (damaged data), which reads 0 whatever the
// slot held before.
TEST(Unreduce, FollowerIndexesInsideALongStream)
{
    const Bytes before = pseudo_random(40, 11), after = pseudo_random(40, 12);
    for (unsigned size : {1u, 2u, 3u, 4u, 5u, 12u, 21u, 33u, 63u}) {
        std::vector<Bytes> sets(256);
        for (unsigned i = 1; i < size; ++i)
            sets['K'].push_back(static_cast<unsigned char>(190 + i));
        sets['K'].push_back('K');
        ReduceWriter w(sets);
        w.literals(before);
        w.literal('K');
        Bytes expected = join(before, {'K'});
        for (int k = 0; k < 3; ++k) {
            w.intermediate('K'); // the last follower, K itself
            expected.push_back('K');
        }
        if ((size & (size - 1)) != 0) {
            w.intermediate(0, static_cast<int>(size)); // past the count
            expected.push_back(0);
        }
        w.literals(after);
        expected = join(expected, after);
        CodecResult r = unreduce(2, w.bytes(), static_cast<uint32_t>(expected.size()));
        EXPECT_TRUE(r.out == expected) << size << " followers";
    }
}

// Sets of many sizes for every byte value: the word-at-a-time set reader
// hands over to the careful one some sets before the data's end, at a bit
// offset that differs with the sizes.
TEST(Unreduce, ManyLargeFollowerSets)
{
    const Bytes text = pseudo_random(300, 21);
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::vector<Bytes> sets(256);
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned i = 0; i < (v * seed + seed) % 64; ++i)
                sets[v].push_back(static_cast<unsigned char>(v + 3 * i + seed));
        ReduceWriter w(sets);
        w.literals(text);
        CodecResult r = unreduce(3, w.bytes(), static_cast<uint32_t>(text.size()));
        EXPECT_TRUE(r.out == text) << "seed " << seed;
    }
}

// Damaged data: an index at or past the follower count reads 0 and stays
// inside the slot; random data and data cut short end when the data is used
// up, not at a declared size that the data cannot stand for (a damaged
// header may declare gigabytes).
TEST(Unreduce, DamagedDataEndsWhenTheDataIsUsedUp)
{
    std::vector<Bytes> sets(256);
    sets[0] = {'a', 'b', 'c'};
    ReduceWriter w(sets);
    w.intermediate('x', 3);
    CodecResult r = unreduce(1, w.bytes(), 1);
    EXPECT_EQ(r.out, Bytes{0});
    CodecResult cut = unreduce(1, w.bytes(), 0x7FFFFFFF);
    EXPECT_LT(cut.out.size(), 400u);

    for (uint32_t seed = 1; seed <= 30; ++seed) {
        Bytes data = pseudo_random(seed * 131, seed);
        for (unsigned factor = 1; factor <= 4; ++factor) {
            CodecResult d = unreduce(factor, data, 70000);
            EXPECT_LE(d.out.size(), 70000u + 384u);
            CodecResult huge = unreduce(factor, data, 0x7FFFFFFF);
            // At most one copy of 385 bytes per two bits of data.
            EXPECT_LE(huge.out.size(), data.size() * 4 * 385 + 385);
        }
    }
}

} // namespace
