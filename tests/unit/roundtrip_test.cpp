// Round trips of the legacy methods: data of fixed seeds and sizes, packed
// by the project's own encoders (tests/encoders), decoded by unshrink,
// unreduce and explode through the real input layer and output stage, must
// come back byte for byte.  A second table shows that the encoders really
// wrote each construct the decoders handle (control codes, clearings,
// follower sets of every size, escapes, the longest lengths, the farthest
// distances, copies from before the first byte): the encoders count what
// they wrote, and the Shrink and Reduce streams are also read back here
// field by field, independently of the encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "codec_harness.h"
#include "encoders.h"

namespace
{

using kexenc::IMPLODE_8K;
using kexenc::IMPLODE_LITERAL_TREE;

// --- Inputs -----------------------------------------------------------------

// Text of words from a small vocabulary, with line ends: long repeats.
Bytes words(std::size_t n, uint32_t seed)
{
    static const char *vocabulary[] = {"the ",  "setup ", "archive ", "member ", "shrunk ",
                                       "data ", "of ",    "a ",       "\r\n",    "VOK ",
                                       "and ",  "code ",  "table ",   "\x90",    "window "};
    Bytes pick = pseudo_random(n, seed), out;
    for (std::size_t i = 0; out.size() < n; ++i) {
        const char *w = vocabulary[pick[i % pick.size()] % 15];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

// Runs of one byte (zeros, 144 among them) of lengths up to 700, between
// random stretches: the longest copies, escapes, and zeros at the start.
Bytes runs(std::size_t n, uint32_t seed)
{
    Bytes r = pseudo_random(n + 16, seed), out;
    for (std::size_t i = 0; out.size() < n; i += 3) {
        unsigned char b = r[i % r.size()] % 4 == 0    ? 0
                          : r[(i + 1) % r.size()] % 2 ? 144
                                                      : r[i % r.size()];
        std::size_t len = 1 + r[(i + 2) % r.size()] * 700 / 256;
        out.insert(out.end(), len, b);
        Bytes noise = pseudo_random(r[(i + 1) % r.size()] % 40, seed + static_cast<uint32_t>(i));
        out.insert(out.end(), noise.begin(), noise.end());
    }
    out.resize(n);
    return out;
}

// A random block repeated with the given period: copies from exactly that
// distance back.
Bytes periodic(std::size_t n, std::size_t period, uint32_t seed)
{
    Bytes block = pseudo_random(period, seed), out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = block[i % period];
    return out;
}

enum Kind { RANDOM, WORDS, RUNS, PERIOD_4K, PERIOD_8K };

Bytes make_input(Kind kind, std::size_t n, uint32_t seed)
{
    switch (kind) {
    case RANDOM:
        return pseudo_random(n, seed);
    case WORDS:
        return words(n, seed);
    case RUNS:
        return runs(n, seed);
    case PERIOD_4K:
        return periodic(n, 4096, seed);
    case PERIOD_8K:
        return periodic(n, 8192, seed);
    }
    return {};
}

// --- Methods ----------------------------------------------------------------

struct Method {
    const char *name;
    unsigned method, flags;
};

const Method methods[] = {
    {"shrink", 1, 0},
    {"reduce1", 2, 0},
    {"reduce2", 3, 0},
    {"reduce3", 4, 0},
    {"reduce4", 5, 0},
    {"implode4k", 6, 0},
    {"implode4kLiteralTree", 6, IMPLODE_LITERAL_TREE},
    {"implode8k", 6, IMPLODE_8K},
    {"implode8kLiteralTree", 6, IMPLODE_8K | IMPLODE_LITERAL_TREE},
};

Bytes encode(const Method &m, const Bytes &data)
{
    if (m.method == 1)
        return kexenc::shrink(data);
    if (m.method <= 5)
        return kexenc::reduce(data, m.method - 1);
    return kexenc::implode(data, m.flags);
}

CodecResult decode(unsigned method, unsigned flags, const Bytes &packed, std::size_t size)
{
    CodecCase c;
    c.method = method;
    c.flags = flags;
    c.data = packed;
    c.uncompressed_size = static_cast<uint32_t>(size);
    return run_codec(c);
}

std::string first_difference(const Bytes &got, const Bytes &want)
{
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "first difference at " + std::to_string(i) + " of " + std::to_string(got.size()) +
           " decoded / " + std::to_string(want.size()) + " bytes";
}

// The decoder gives back exactly the data, with status 0 (explode: the
// compressed size used exactly) and the data's CRC.
void expect_round_trip(unsigned method, unsigned flags, const Bytes &data, const Bytes &packed,
                       const std::string &what)
{
    CodecResult r = decode(method, flags, packed, data.size());
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.crc, kexenc::crc32(data)) << what;
    if (r.out != data)
        ADD_FAILURE() << what << ": " << first_difference(r.out, data);
}

// --- The property: every method, kind and size ------------------------------

struct RoundTrip {
    Method method;
    Kind kind;
};

void PrintTo(const RoundTrip &t, std::ostream *os)
{
    *os << t.method.name << " " << t.kind;
}

void PrintTo(const Method &m, std::ostream *os)
{
    *os << m.name;
}

class LegacyRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(LegacyRoundTrip, DecodesToTheEncodedBytes)
{
    const RoundTrip &t = GetParam();
    for (std::size_t n : {0, 1, 2, 2047, 2048, 2049, 4096, 8192, 16384, 32768, 65536}) {
        for (uint32_t seed : {1u, 2u}) {
            Bytes data = make_input(t.kind, n, seed * 7919 + static_cast<uint32_t>(n));
            expect_round_trip(t.method.method, t.method.flags, data, encode(t.method, data),
                              std::to_string(n) + " bytes, seed " + std::to_string(seed));
        }
    }
}

std::vector<RoundTrip> round_trips()
{
    std::vector<RoundTrip> all;
    for (const Method &m : methods)
        for (Kind k : {RANDOM, WORDS, RUNS, PERIOD_4K, PERIOD_8K})
            all.push_back({m, k});
    return all;
}

const char *kind_names[] = {"Random", "Words", "Runs", "Period4K", "Period8K"};

INSTANTIATE_TEST_SUITE_P(Sizes, LegacyRoundTrip, ::testing::ValuesIn(round_trips()),
                         [](const auto &info) {
                             return std::string(info.param.method.name) +
                                    kind_names[info.param.kind];
                         });

// A few MB of every kind one after the other, once per method: the windows
// wrap hundreds of times and the Shrink table is cleared again and again.
class LegacyLargeRoundTrip : public ::testing::TestWithParam<Method>
{
};

TEST_P(LegacyLargeRoundTrip, ThreeMegabytes)
{
    Bytes data;
    for (Kind k : {WORDS, RANDOM, RUNS, PERIOD_8K, WORDS, PERIOD_4K}) {
        Bytes part = make_input(k, 512 * 1024, 77 + k);
        data.insert(data.end(), part.begin(), part.end());
    }
    expect_round_trip(GetParam().method, GetParam().flags, data, encode(GetParam(), data), "3 MB");
}

INSTANTIATE_TEST_SUITE_P(Methods, LegacyLargeRoundTrip, ::testing::ValuesIn(methods),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Constructs ---------------------------------------------------------------

// Reads a bit stream LSB first, as the three formats store it.
class BitSource
{
  public:
    explicit BitSource(const Bytes &b) : b_(b) {}
    std::size_t left() const { return b_.size() * 8 - at_; }
    unsigned get(unsigned n)
    {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i, ++at_)
            v |= ((b_[at_ / 8] >> (at_ % 8)) & 1u) << i;
        return v;
    }

  private:
    const Bytes &b_;
    std::size_t at_ = 0;
};

// What a Shrink stream holds, read without its table: the control
// sequences need only the code size.
struct ShrinkFields {
    std::size_t codes = 0, increases = 0, clears = 0, nops = 0, leading = 0;
    std::size_t clears_below_13 = 0, controls_after_last = 0;
    unsigned max_code = 0, size = 9;
};

ShrinkFields read_shrink(const Bytes &stream)
{
    ShrinkFields f;
    BitSource in(stream);
    std::size_t trailing = 0;
    while (in.left() >= f.size) {
        unsigned code = in.get(f.size);
        if (code != 256) {
            ++f.codes;
            f.max_code = std::max(f.max_code, code);
            trailing = 0;
            continue;
        }
        if (in.left() < f.size)
            break;
        unsigned value = in.get(f.size);
        f.leading += f.codes == 0;
        ++trailing;
        if (value == 1) {
            ++f.increases;
            ++f.size;
        } else if (value == 2) {
            ++f.clears;
            f.clears_below_13 += f.size < 13;
        } else {
            ++f.nops;
        }
    }
    f.controls_after_last = f.codes ? trailing : 0;
    return f;
}

using kexenc::ShrinkControl;
using kexenc::ShrinkEvent;

struct ShrinkConstruct {
    const char *name;
    Bytes data;
    kexenc::ShrinkOptions options;
    // What the stream must show, by the encoder's count and by reading it.
    std::function<void(const kexenc::ShrinkStats &, const ShrinkFields &)> check;
};

void PrintTo(const ShrinkConstruct &c, std::ostream *os)
{
    *os << c.name;
}

class ShrinkConstructs : public ::testing::TestWithParam<ShrinkConstruct>
{
};

void check_construct(const ShrinkConstruct &c)
{
    kexenc::ShrinkStats stats;
    Bytes packed = kexenc::shrink(c.data, c.options, &stats);
    ShrinkFields fields = read_shrink(packed);
    EXPECT_EQ(fields.codes, stats.codes);
    EXPECT_EQ(fields.increases, stats.increases);
    EXPECT_EQ(fields.clears, stats.clears);
    EXPECT_EQ(fields.nops, stats.nops);
    EXPECT_EQ(fields.leading, stats.leading_controls);
    EXPECT_EQ(fields.clears_below_13, stats.clears_below_13);
    EXPECT_EQ(fields.max_code, stats.max_code);
    c.check(stats, fields);
    expect_round_trip(1, 0, c.data, packed, c.name);
}

TEST_P(ShrinkConstructs, AreWrittenAndDecoded)
{
    check_construct(GetParam());
}

kexenc::ShrinkOptions events(std::vector<ShrinkEvent> e, bool clear_when_full = true)
{
    kexenc::ShrinkOptions o;
    o.events = std::move(e);
    o.clear_when_full = clear_when_full;
    return o;
}

constexpr ShrinkControl INCREASE = ShrinkControl::INCREASE, CLEAR = ShrinkControl::CLEAR,
                        NOP = ShrinkControl::NOP;

INSTANTIATE_TEST_SUITE_P(
    Shrink, ShrinkConstructs,
    ::testing::Values(
        // Random data fills the table: four increases, clearings of the full
        // table at 13 bits, and freed codes taken again.
        ShrinkConstruct{"FullTableIsClearedAndItsCodesReused",
                        pseudo_random(150000, 3),
                        {},
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &f) {
                            EXPECT_EQ(f.increases, 4u);
                            EXPECT_GE(s.clears, 2u);
                            EXPECT_EQ(s.early_clears, 0u);
                            EXPECT_GT(s.reused, 1000u);
                            EXPECT_GT(s.max_code, 8000u);
                        }},
        // A run: codes naming the entry made for them (string + first byte).
        ShrinkConstruct{"RunGivesCodesOfTheEntryNotYetMade",
                        Bytes(20000, 'a'),
                        {},
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &) {
                            EXPECT_GT(s.kwkwk, 100u);
                            EXPECT_GT(s.longest_string, 150u);
                        }},
        // A clearing at 10 bits, long before the table is full.
        ShrinkConstruct{"ClearingBelowThirteenBits", words(40000, 5), events({{9000, CLEAR}}),
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &f) {
                            EXPECT_EQ(f.clears_below_13, 1u);
                            EXPECT_EQ(s.early_clears, 1u);
                            EXPECT_GT(s.freed, 100u);
                            EXPECT_GT(s.reused, 100u);
                        }},
        // A clearing between two increases of the code size.
        ShrinkConstruct{"ClearingInTheMiddleOfAnIncrease", words(40000, 6),
                        events({{5000, INCREASE}, {5000, CLEAR}, {5000, INCREASE}}),
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &f) {
                            EXPECT_EQ(f.clears_below_13, 1u);
                            EXPECT_EQ(s.increases, 4u);
                            EXPECT_GT(s.reused, 100u);
                        }},
        // The code size raised to 13 long before a code needs it.
        ShrinkConstruct{"IncreasesBeforeACodeNeedsThem", words(3000, 7),
                        events({{40, INCREASE}, {41, INCREASE}, {41, INCREASE}, {900, INCREASE}}),
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &f) {
                            EXPECT_EQ(f.increases, 4u);
                            EXPECT_EQ(f.size, 13u);
                            EXPECT_LT(s.max_code, 1024u);
                        }},
        // Control values without meaning, and controls after the last code.
        ShrinkConstruct{"OtherControlValuesAndControlsAtTheEnd", words(5000, 8),
                        events({{100, NOP}, {2000, NOP}, {5000, INCREASE}, {5000, NOP}}),
                        [](const kexenc::ShrinkStats &, const ShrinkFields &f) {
                            EXPECT_EQ(f.nops, 3u);
                            EXPECT_EQ(f.controls_after_last, 2u);
                        }},
        // A full table that is never cleared: codes go on with the strings
        // it holds.
        ShrinkConstruct{"FullTableWithoutClearing", pseudo_random(100000, 9), events({}, false),
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &) {
                            EXPECT_EQ(s.clears, 0u);
                            EXPECT_GT(s.full_table_codes, 50000u);
                        }},
        // Several clearings before the table is full, each leaving free
        // codes below codes still in use, which the next clearing must
        // consider too.
        ShrinkConstruct{"RepeatedClearingsBeforeTheTableIsFull", words(40000, 10),
                        events({{6000, CLEAR}, {6400, CLEAR}, {9000, CLEAR}, {9100, CLEAR}}),
                        [](const kexenc::ShrinkStats &s, const ShrinkFields &) {
                            EXPECT_EQ(s.early_clears, 4u);
                        }},
        // Control sequences before the first code.
        ShrinkConstruct{
            "ControlsBeforeTheFirstCode", words(5000, 11),
            events({{0, INCREASE}, {0, CLEAR}, {0, NOP}}),
            [](const kexenc::ShrinkStats &, const ShrinkFields &f) { EXPECT_EQ(f.leading, 3u); }},
        ShrinkConstruct{
            "OneByte",
            Bytes{'x'},
            {},
            [](const kexenc::ShrinkStats &, const ShrinkFields &f) { EXPECT_EQ(f.codes, 1u); }},
        ShrinkConstruct{
            "Empty",
            Bytes{},
            {},
            [](const kexenc::ShrinkStats &, const ShrinkFields &f) { EXPECT_EQ(f.codes, 0u); }}),
    [](const auto &info) { return std::string(info.param.name); });

// What a Reduce stream holds, read back with a small decoder of this test's
// own: the follower sets, then each intermediate byte and the escapes.
struct ReduceFields {
    uint64_t set_sizes = 0;
    std::size_t escaped_dle = 0, matches = 0, long_matches = 0, longest = 0, farthest = 0;
    std::size_t before_start = 0;
    Bytes out;
};

ReduceFields read_reduce(const Bytes &stream, unsigned factor, std::size_t size)
{
    ReduceFields f;
    BitSource in(stream);
    std::vector<Bytes> sets(256);
    for (unsigned v = 256; v-- > 0;) {
        unsigned n = in.get(6);
        f.set_sizes |= uint64_t{1} << n;
        for (unsigned i = 0; i < n; ++i)
            sets[v].push_back(static_cast<unsigned char>(in.get(8)));
    }
    unsigned last = 0, state = 0, v = 0, length = 0;
    const unsigned mask = 127u >> (factor - 1);
    while (f.out.size() < size && in.left() > 0) {
        const Bytes &set = sets[last];
        unsigned x;
        if (set.empty() || in.get(1) == 1) {
            x = in.get(8);
        } else {
            unsigned width = 1;
            while ((1u << width) < set.size())
                ++width;
            x = set[in.get(width)];
        }
        last = x;
        if (state == 0) {
            if (x == 144)
                state = 1;
            else
                f.out.push_back(static_cast<unsigned char>(x));
        } else if (state == 1) {
            if (x == 0) {
                f.out.push_back(144);
                ++f.escaped_dle;
                state = 0;
            } else {
                v = x;
                length = x & mask;
                state = length == mask ? 2 : 3;
            }
        } else if (state == 2) {
            length += x;
            ++f.long_matches;
            state = 3;
        } else {
            std::size_t distance = ((v >> (8 - factor)) << 8) + x + 1;
            ++f.matches;
            f.longest = std::max<std::size_t>(f.longest, length + 3);
            f.farthest = std::max(f.farthest, distance);
            f.before_start += distance > f.out.size();
            for (unsigned i = 0; i < length + 3; ++i)
                f.out.push_back(f.out.size() >= distance ? f.out[f.out.size() - distance] : 0);
            state = 0;
        }
    }
    return f;
}

// Every factor: follower sets of each size 0 to 32 (the size of byte
// value v's set is v mod 33), escaped 144s, the longest copy, the farthest
// distance and copies from before the first byte.
TEST(ReduceConstructs, EveryFactorWritesEveryConstruct)
{
    for (unsigned factor = 1; factor <= 4; ++factor) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        std::size_t far = kexenc::reduce_farthest(factor);
        Bytes data(700, 0); // zeros from the start: copies from before it
        Bytes more = runs(30000, factor);
        data.insert(data.end(), more.begin(), more.end());
        more = periodic(3 * far, far, factor); // copies from exactly the farthest distance
        data.insert(data.end(), more.begin(), more.end());
        more = words(20000, factor);
        data.insert(data.end(), more.begin(), more.end());
        kexenc::ReduceOptions options;
        for (unsigned v = 0; v < 256; ++v)
            options.follower_sizes.push_back(v % 33);
        kexenc::ReduceStats s;
        Bytes packed = kexenc::reduce(data, factor, options, &s);

        ReduceFields f = read_reduce(packed, factor, data.size());
        EXPECT_TRUE(f.out == data) << "the test's own reading";
        EXPECT_EQ(f.set_sizes, (uint64_t{1} << 33) - 1);
        EXPECT_EQ(f.set_sizes, s.set_sizes);
        EXPECT_GT(f.escaped_dle, 0u);
        EXPECT_EQ(f.escaped_dle, s.escaped_dle);
        EXPECT_GT(f.long_matches, 0u);
        EXPECT_EQ(f.longest, kexenc::reduce_longest(factor));
        EXPECT_EQ(f.farthest, far);
        EXPECT_GT(f.before_start, 0u);
        EXPECT_EQ(f.matches, s.matches);
        EXPECT_GT(s.follower_coded, 0u);
        EXPECT_GT(s.flagged_raw, 0u);
        EXPECT_GT(s.plain_raw, 0u); // after byte values 0, 33, 66, ... with empty sets
        expect_round_trip(factor + 1, 0, data, packed, "constructs");
    }
}

// Literals and escapes alone, and the smallest members.
TEST(ReduceConstructs, LiteralsOnlyAndTinyMembers)
{
    kexenc::ReduceOptions literal_only;
    literal_only.matches = false;
    for (unsigned factor = 1; factor <= 4; ++factor) {
        for (const Bytes &data : {Bytes{}, Bytes{144}, Bytes{7}, Bytes(300, 144), words(5000, 3)}) {
            kexenc::ReduceStats s;
            Bytes packed = kexenc::reduce(data, factor, literal_only, &s);
            EXPECT_EQ(s.matches, 0u);
            expect_round_trip(factor + 1, 0, data, packed,
                              "literals only, " + std::to_string(data.size()) + " bytes");
        }
    }
}

// Implode: the length symbol 63 with its extra byte up to the longest
// length, the farthest distance of each dictionary, copies from before the
// first byte, and codes longer than the decoder's first lookup level (9
// bits for literals, 7 for lengths and distances), read back from the
// trees' descriptions.
std::vector<unsigned> longest_lengths(const Bytes &packed, bool literal_tree)
{
    std::vector<unsigned> longest;
    std::size_t at = 0;
    for (int tree = literal_tree ? 0 : 1; tree < 3; ++tree) {
        unsigned runs_left = packed[at++] + 1u, most = 0;
        while (runs_left-- > 0)
            most = std::max(most, (packed[at++] & 15u) + 1);
        longest.push_back(most);
    }
    return longest;
}

TEST(ImplodeConstructs, EveryVariantWritesEveryConstruct)
{
    for (unsigned flags :
         {0u, IMPLODE_LITERAL_TREE, IMPLODE_8K, IMPLODE_8K | IMPLODE_LITERAL_TREE}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        std::size_t far = kexenc::implode_farthest(flags);
        Bytes data(400, 0);
        // Skewed data: one byte most of the time, so that rare literals
        // get long codes.
        Bytes r = pseudo_random(60000, flags + 1);
        for (unsigned char b : r)
            data.push_back(b < 200 ? 'e' : b);
        Bytes more = periodic(3 * far, far, flags + 2);
        data.insert(data.end(), more.begin(), more.end());
        more = runs(40000, flags + 3);
        data.insert(data.end(), more.begin(), more.end());
        more = words(30000, flags + 4);
        data.insert(data.end(), more.begin(), more.end());
        kexenc::ImplodeStats s;
        Bytes packed = kexenc::implode(data, flags, {}, &s);

        EXPECT_GT(s.extra_length, 0u);
        EXPECT_EQ(s.longest_match, kexenc::implode_longest(flags));
        EXPECT_EQ(s.farthest_distance, far);
        EXPECT_GT(s.before_start, 0u);
        std::vector<unsigned> longest = longest_lengths(packed, flags & IMPLODE_LITERAL_TREE);
        if (flags & IMPLODE_LITERAL_TREE) {
            // The skewed bytes alone, as literals: the rare ones get long codes.
            kexenc::ImplodeOptions literal_only;
            literal_only.matches = false;
            Bytes skewed(data.begin() + 400, data.begin() + 60400);
            Bytes literals = kexenc::implode(skewed, flags, literal_only, &s);
            EXPECT_GT(longest_lengths(literals, true)[0], 9u);
            EXPECT_EQ(longest_lengths(literals, true)[0], s.longest_literal_code);
            expect_round_trip(6, flags, skewed, literals, "long literal codes");
        }
        EXPECT_GT(longest[longest.size() - 2], 7u);
        EXPECT_GT(longest.back(), 7u);
        expect_round_trip(6, flags, data, packed, "constructs");

        // Given trees: the longest codes of 16 bits in every tree.
        kexenc::ImplodeOptions deep;
        // 1..8 bits (one code each), then 8 of 15 bits and 240 of 16.
        for (unsigned i = 0; i < 256; ++i)
            deep.literal_lengths.push_back(i < 8 ? i + 1 : i < 16 ? 15 : 16);
        deep.length_lengths.assign(64, 16);
        deep.distance_lengths.assign(64, 16);
        for (unsigned i = 0; i < 10; ++i)
            deep.length_lengths[i] = deep.distance_lengths[i] = i + 1;
        // 1..10 leave 2^6 of the 2^16 code space for 54 codes of 16 bits:
        // ten more of 15 bits fill it.
        for (unsigned i = 10; i < 20; ++i)
            deep.length_lengths[i] = deep.distance_lengths[i] = 15;
        Bytes deep_packed = kexenc::implode(data, flags, deep, &s);
        EXPECT_EQ(longest_lengths(deep_packed, flags & IMPLODE_LITERAL_TREE).back(), 16u);
        expect_round_trip(6, flags, data, deep_packed, "16-bit codes");
    }
}

TEST(ImplodeConstructs, LiteralsOnlyAndTinyMembers)
{
    kexenc::ImplodeOptions literal_only;
    literal_only.matches = false;
    for (unsigned flags : {0u, IMPLODE_LITERAL_TREE, IMPLODE_8K, IMPLODE_8K | IMPLODE_LITERAL_TREE})
        for (const Bytes &data : {Bytes{}, Bytes{0}, Bytes{'z'}, Bytes{1, 2}, words(3000, 9)})
            expect_round_trip(6, flags, data, kexenc::implode(data, flags, literal_only),
                              "literals only, " + std::to_string(data.size()) + " bytes");
}

} // namespace
