// Reduce encoder (methods 2 to 5, compression factors 1 to 4), in the two
// stages of the application note.  The first turns the data into an
// intermediate byte stream: bytes as themselves, the byte 144 (DLE) as 144,
// 0, and a copy of length L from distance D as 144, V, [E], X, where the
// low bits of V hold L - 3 (all ones meaning that the byte E adds to it),
// V's high bits and X hold D - 1.  The second codes each intermediate byte
// against the follower set of the byte before it: with an empty set as 8
// bits; else a 0-bit and the byte's index in the set, or a 1-bit and the
// 8 bits.  The follower sets lead the data, S(255) first.
#include <algorithm>
#include <array>

#include "encoders.h"
#include "lz_matches.h"

namespace kexenc
{

namespace
{

constexpr unsigned DLE = 144;

unsigned length_mask(unsigned factor)
{
    return 127u >> (factor - 1);
}

unsigned index_width(unsigned n)
{
    unsigned b = 1;
    while ((1u << b) < n)
        ++b;
    return b;
}

} // namespace

std::size_t reduce_longest(unsigned factor)
{
    return length_mask(factor) + 255 + 3;
}

std::size_t reduce_farthest(unsigned factor)
{
    return 256u << factor;
}

Bytes reduce(const Bytes &input, unsigned factor, const ReduceOptions &options,
             ReduceStats *stats_out)
{
    ReduceStats stats;
    const unsigned mask = length_mask(factor), shift = 8 - factor;
    LzMatches finder(input, reduce_farthest(factor), 3, reduce_longest(factor));

    // Stage 1: the intermediate bytes.
    Bytes mid;
    std::size_t pos = 0;
    finder.skip(0);
    while (pos < input.size()) {
        LzMatch m = options.matches ? finder.find(pos) : LzMatch{};
        // 144, 0 means the byte 144: a copy of 3 bytes from at most 256
        // back would be written as just that.
        if (m.length == 3 && m.distance <= 256)
            m.length = 0;
        if (m.length == 0) {
            mid.push_back(input[pos]);
            if (input[pos] == DLE) {
                mid.push_back(0);
                ++stats.escaped_dle;
            } else {
                ++stats.literals;
            }
            finder.skip(++pos);
            continue;
        }
        std::size_t l = m.length - 3, d = m.distance - 1;
        unsigned v = static_cast<unsigned>((d >> 8) << shift) |
                     static_cast<unsigned>(std::min<std::size_t>(l, mask));
        mid.push_back(DLE);
        mid.push_back(static_cast<unsigned char>(v));
        if (l >= mask) {
            mid.push_back(static_cast<unsigned char>(l - mask));
            ++stats.long_matches;
        }
        mid.push_back(static_cast<unsigned char>(d & 255));
        ++stats.matches;
        stats.longest_match = std::max(stats.longest_match, m.length);
        stats.farthest_distance = std::max(stats.farthest_distance, m.distance);
        stats.before_start += m.distance > pos;
        pos += m.length;
        finder.skip(pos);
    }

    // The follower sets: the most frequent followers of each byte first.
    std::vector<std::array<std::size_t, 256>> counts(256);
    for (auto &c : counts)
        c.fill(0);
    unsigned last = 0;
    for (unsigned char b : mid) {
        ++counts[last][b];
        last = b;
    }
    std::array<std::vector<unsigned char>, 256> sets;
    std::array<std::array<int, 256>, 256> index;
    for (unsigned v = 0; v < 256; ++v) {
        std::vector<unsigned> order(256);
        for (unsigned b = 0; b < 256; ++b)
            order[b] = b;
        std::stable_sort(order.begin(), order.end(),
                         [&](unsigned a, unsigned b) { return counts[v][a] > counts[v][b]; });
        unsigned distinct = 0;
        while (distinct < 256 && counts[v][order[distinct]] > 0)
            ++distinct;
        unsigned n = options.follower_sizes.empty() ? std::min(distinct, 32u)
                                                    : std::min(options.follower_sizes[v], 32u);
        index[v].fill(-1);
        for (unsigned i = 0; i < n; ++i) {
            sets[v].push_back(static_cast<unsigned char>(order[i]));
            index[v][order[i]] = static_cast<int>(i);
        }
        stats.set_sizes |= uint64_t{1} << n;
    }

    // Stage 2: the bit stream.
    BitSink out;
    for (unsigned v = 256; v-- > 0;) {
        out.put(static_cast<uint32_t>(sets[v].size()), 6);
        for (unsigned char b : sets[v])
            out.put(b, 8);
    }
    last = 0;
    for (unsigned char b : mid) {
        const std::vector<unsigned char> &set = sets[last];
        if (set.empty()) {
            out.put(b, 8);
            ++stats.plain_raw;
        } else if (index[last][b] >= 0) {
            out.put(0, 1);
            out.put(static_cast<uint32_t>(index[last][b]),
                    index_width(static_cast<unsigned>(set.size())));
            ++stats.follower_coded;
        } else {
            out.put(1, 1);
            out.put(b, 8);
            ++stats.flagged_raw;
        }
        last = b;
    }
    if (stats_out)
        *stats_out = stats;
    return out.bytes();
}

} // namespace kexenc
