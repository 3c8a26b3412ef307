// Test helper: writes Deflate streams bit by bit, so tests can make the
// exact blocks, code-length sequences and invalid codes they need.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Kept in a namespace of its own: other test helpers have writers too.
namespace deflate_test
{

// Bits are written least significant first, as Deflate stores them.
struct BitWriter {
    std::string bytes;
    uint64_t pending = 0;
    unsigned pending_bits = 0;

    void put(uint32_t value, unsigned bits)
    {
        pending |= static_cast<uint64_t>(value) << pending_bits;
        pending_bits += bits;
        while (pending_bits >= 8) {
            bytes += static_cast<char>(pending & 0xFF);
            pending >>= 8;
            pending_bits -= 8;
        }
    }
    void align()
    {
        if (pending_bits % 8)
            put(0, 8 - pending_bits % 8);
    }
    void put_bytes(const std::string &data)
    {
        align();
        bytes += data;
    }
    std::string finish()
    {
        align();
        return bytes;
    }
};

// The canonical code of every symbol with a nonzero length, bit-reversed
// (first stream bit lowest), ready for BitWriter::put.
inline std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths)
{
    unsigned count[17] = {};
    for (uint8_t l : lengths)
        ++count[l];
    count[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (unsigned l = 1; l <= 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        unsigned l = lengths[s];
        if (l == 0)
            continue;
        uint32_t c = next[l]++, r = 0;
        for (unsigned i = 0; i < l; ++i)
            r |= ((c >> (l - 1 - i)) & 1u) << i;
        codes[s] = r;
    }
    return codes;
}

// Lengths of a complete code over n symbols (n >= 2): lengths k and k + 1.
inline std::vector<uint8_t> complete_lengths(unsigned n)
{
    unsigned k = 0;
    while ((2u << k) <= n)
        ++k;
    unsigned shorter = (2u << k) - n;
    std::vector<uint8_t> lengths(n);
    for (unsigned s = 0; s < n; ++s)
        lengths[s] = static_cast<uint8_t>(s < shorter ? k : k + 1);
    return lengths;
}

struct Huffman {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    explicit Huffman(std::vector<uint8_t> l)
        : lengths(std::move(l)), codes(canonical_codes(lengths))
    {
    }
    void put(BitWriter &w, unsigned symbol) const { w.put(codes.at(symbol), lengths.at(symbol)); }
};

inline const Huffman &fixed_literal_code()
{
    static const Huffman code([] {
        std::vector<uint8_t> l(288);
        for (int s = 0; s < 288; ++s)
            l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        return l;
    }());
    return code;
}

inline const Huffman &fixed_distance_code()
{
    static const Huffman code(std::vector<uint8_t>(30, 5));
    return code;
}

// A code-length sequence entry: symbol 0..18 and the value of its extra bits.
using CodeLengthSymbol = std::pair<unsigned, unsigned>;

// The lengths sent one by one, without repeat codes.
inline std::vector<CodeLengthSymbol> plain_sequence(const std::vector<uint8_t> &lengths)
{
    std::vector<CodeLengthSymbol> seq;
    for (uint8_t l : lengths)
        seq.emplace_back(l, 0);
    return seq;
}

// The header of a dynamic block.  The code-length code is complete over
// all 19 symbols (0..12 four bits, 13..18 five bits) unless given.
inline void put_dynamic_header(BitWriter &w, bool final, unsigned literal_count,
                               unsigned distance_count, const std::vector<CodeLengthSymbol> &seq,
                               std::vector<uint8_t> code_length_lengths = {})
{
    static const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    if (code_length_lengths.empty()) {
        code_length_lengths.resize(19);
        for (unsigned s = 0; s < 19; ++s)
            code_length_lengths[s] = s < 13 ? 4 : 5;
    }
    Huffman cl(code_length_lengths);
    w.put(final ? 1 : 0, 1);
    w.put(2, 2);
    w.put(literal_count - 257, 5);
    w.put(distance_count - 1, 5);
    w.put(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i)
        w.put(code_length_lengths[order[i]], 3);
    for (const CodeLengthSymbol &s : seq) {
        cl.put(w, s.first);
        if (s.first == 16)
            w.put(s.second, 2);
        if (s.first == 17)
            w.put(s.second, 3);
        if (s.first == 18)
            w.put(s.second, 7);
    }
}

} // namespace deflate_test
