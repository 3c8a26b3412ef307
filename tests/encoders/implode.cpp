// Implode encoder (method 6): literals and copies over a 4 or 8 KiB
// dictionary, coded with two Shannon-Fano trees (length, distance) or three
// (literal first).  Each tree is stored as a list of bit lengths, in runs of
// up to 16 equal lengths, one byte per run; the codes follow from the
// lengths by the application note's construction (sorted by length, codes
// handed out from the longest down, then bit-reversed), and are written
// first bit first.  The lengths come from the frequencies of the data
// (every symbol gets a code, none longer than 16 bits) unless a test
// gives them.
#include <algorithm>
#include <cstdlib>
#include <queue>

#include "encoders.h"
#include "lz_matches.h"

namespace kexenc
{

namespace
{

struct Token {
    bool literal;
    unsigned char byte;
    std::size_t length, distance;
};

// Code lengths of at most 16 bits for every symbol (each counted at least
// once): Huffman's construction, with the counts flattened until no code
// is longer.
std::vector<unsigned> code_lengths(std::vector<std::size_t> counts)
{
    for (;;) {
        std::size_t n = counts.size();
        std::vector<std::size_t> weight(2 * n), parent(2 * n, 0);
        using Node = std::pair<std::size_t, std::size_t>; // weight, node
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
        for (std::size_t s = 0; s < n; ++s) {
            weight[s] = counts[s] + 1;
            heap.push({weight[s], s});
        }
        std::size_t next = n;
        while (heap.size() > 1) {
            Node a = heap.top();
            heap.pop();
            Node b = heap.top();
            heap.pop();
            weight[next] = a.first + b.first;
            parent[a.second] = parent[b.second] = next;
            heap.push({weight[next], next});
            ++next;
        }
        std::size_t root = next - 1;
        std::vector<unsigned> lengths(n);
        unsigned longest = 0;
        for (std::size_t s = 0; s < n; ++s) {
            unsigned l = 0;
            for (std::size_t at = s; at != root; at = parent[at])
                ++l;
            lengths[s] = l;
            longest = std::max(longest, l);
        }
        if (longest <= 16)
            return lengths;
        for (std::size_t &c : counts)
            c /= 2;
    }
}

// The codes of a list of bit lengths, as the application note builds them,
// bit-reversed so that they are written least significant bit first.
std::vector<uint32_t> shannon_fano_codes(const std::vector<unsigned> &lengths)
{
    std::size_t n = lengths.size();
    std::vector<std::size_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = i;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<uint32_t> codes(n);
    uint32_t code = 0, increment = 0;
    unsigned last = 0;
    for (std::size_t i = n; i-- > 0;) {
        code += increment;
        unsigned l = lengths[sorted[i]];
        if (l != last) {
            last = l;
            increment = 1u << (16 - l);
        }
        uint32_t reversed = 0;
        for (unsigned b = 0; b < 16; ++b)
            if (code & (1u << b))
                reversed |= 1u << (15 - b);
        codes[sorted[i]] = reversed & 0xFFFF;
    }
    return codes;
}

bool complete(const std::vector<unsigned> &lengths)
{
    uint64_t space = 0;
    for (unsigned l : lengths) {
        if (l < 1 || l > 16)
            return false;
        space += uint64_t{1} << (16 - l);
    }
    return space == (uint64_t{1} << 16);
}

void describe(BitSink &out, const std::vector<unsigned> &lengths)
{
    std::vector<unsigned char> runs;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t n = 1;
        while (i + n < lengths.size() && lengths[i + n] == lengths[i] && n < 16)
            ++n;
        runs.push_back(static_cast<unsigned char>((n - 1) << 4 | (lengths[i] - 1)));
        i += n;
    }
    out.put(static_cast<uint32_t>(runs.size() - 1), 8);
    for (unsigned char r : runs)
        out.put(r, 8);
}

struct Tree {
    std::vector<unsigned> lengths;
    std::vector<uint32_t> codes;

    Tree(const std::vector<std::size_t> &counts, const std::vector<unsigned> &given)
    {
        lengths = given.empty() ? code_lengths(counts) : given;
        if (lengths.size() != counts.size() || !complete(lengths))
            std::abort(); // a test gave lengths that form no complete code
        codes = shannon_fano_codes(lengths);
    }
    void put(BitSink &out, unsigned symbol) const { out.put(codes[symbol], lengths[symbol]); }
    unsigned longest() const { return *std::max_element(lengths.begin(), lengths.end()); }
};

} // namespace

std::size_t implode_longest(unsigned flags)
{
    return (flags & IMPLODE_LITERAL_TREE ? 3 : 2) + 63 + 255;
}

std::size_t implode_farthest(unsigned flags)
{
    return flags & IMPLODE_8K ? 8192 : 4096;
}

Bytes implode(const Bytes &input, unsigned flags, const ImplodeOptions &options,
              ImplodeStats *stats_out)
{
    ImplodeStats stats;
    const bool literal_tree = flags & IMPLODE_LITERAL_TREE;
    const std::size_t shortest = literal_tree ? 3 : 2;
    const unsigned low_bits = flags & IMPLODE_8K ? 7 : 6;

    std::vector<Token> tokens;
    LzMatches finder(input, implode_farthest(flags), shortest, implode_longest(flags));
    finder.skip(0);
    for (std::size_t pos = 0; pos < input.size();) {
        LzMatch m = options.matches ? finder.find(pos) : LzMatch{};
        if (m.length == 0) {
            tokens.push_back({true, input[pos], 0, 0});
            finder.skip(++pos);
            continue;
        }
        tokens.push_back({false, 0, m.length, m.distance});
        pos += m.length;
        finder.skip(pos);
    }

    std::vector<std::size_t> literal_counts(256, 0), length_counts(64, 0), distance_counts(64, 0);
    for (const Token &t : tokens) {
        if (t.literal) {
            ++literal_counts[t.byte];
        } else {
            ++length_counts[std::min<std::size_t>(t.length - shortest, 63)];
            ++distance_counts[(t.distance - 1) >> low_bits];
        }
    }
    Tree literals(literal_counts, options.literal_lengths);
    Tree lengths(length_counts, options.length_lengths);
    Tree distances(distance_counts, options.distance_lengths);

    BitSink out;
    if (literal_tree)
        describe(out, literals.lengths);
    describe(out, lengths.lengths);
    describe(out, distances.lengths);
    for (const Token &t : tokens) {
        if (t.literal) {
            out.put(1, 1);
            if (literal_tree)
                literals.put(out, t.byte);
            else
                out.put(t.byte, 8);
            ++stats.literals;
            continue;
        }
        std::size_t d = t.distance - 1, l = t.length - shortest;
        out.put(0, 1);
        out.put(static_cast<uint32_t>(d & ((1u << low_bits) - 1)), low_bits);
        distances.put(out, static_cast<unsigned>(d >> low_bits));
        lengths.put(out, static_cast<unsigned>(std::min<std::size_t>(l, 63)));
        if (l >= 63) {
            out.put(static_cast<uint32_t>(l - 63), 8);
            ++stats.extra_length;
        }
        ++stats.matches;
        stats.longest_match = std::max(stats.longest_match, t.length);
        stats.farthest_distance = std::max(stats.farthest_distance, t.distance);
    }
    std::size_t pos = 0;
    for (const Token &t : tokens) {
        stats.before_start += !t.literal && t.distance > pos;
        pos += t.literal ? 1 : t.length;
    }
    stats.longest_literal_code = literal_tree ? literals.longest() : 0;
    stats.longest_length_code = lengths.longest();
    stats.longest_distance_code = distances.longest();
    if (stats_out)
        *stats_out = stats;
    return out.bytes();
}

} // namespace kexenc
