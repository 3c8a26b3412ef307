// Test-only encoders of the legacy ZIP methods, written from PKWARE's
// application note of 1993 (APPNOTE 2.0): Shrink (method 1), Reduce with
// compression factors 1 to 4 (methods 2 to 5) and Implode (method 6, 4 or
// 8 KiB dictionary, two or three trees), plus an archive writer.  They are
// for the tests, the fuzz targets and the command-line tool kex_make_zip;
// the product never links them.  They do not aim at good compression: they
// aim at producing every construct the decoders must handle (control codes
// where a test asks for them, follower sets of every size, escapes, the
// longest lengths, the farthest distances, matches reaching before the
// first byte).  Each encoder counts what it wrote in a stats record, so a
// test can show that a construct was really in the stream it decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kexenc
{

using Bytes = std::vector<unsigned char>;

// LSB-first bit packing, as all three formats store their fields.
class BitSink
{
  public:
    void put(uint32_t value, unsigned n);
    // The bytes written so far; the last one is padded with 0-bits.
    const Bytes &bytes() const { return bytes_; }
    std::size_t bit_count() const { return count_; }

  private:
    Bytes bytes_;
    std::size_t count_ = 0;
};

uint32_t crc32(const Bytes &data);

// --- Shrink -----------------------------------------------------------------

enum class ShrinkControl {
    INCREASE, // 256, 1: one bit more per code from the next code on
    CLEAR,    // 256, 2: partial clearing (every code no other code extends)
    NOP,      // 256, 3: a control value the format gives no meaning
};

// A control sequence the encoder writes before the first code that starts
// at or after input position `position` (position 0: before the first
// code; at or past the end: after the last code).
struct ShrinkEvent {
    std::size_t position;
    ShrinkControl control;
};

struct ShrinkOptions {
    std::vector<ShrinkEvent> events; // in the order they are to be written
    // Clear when the table is full (as PKZIP does); without it a full table
    // simply stays full.
    bool clear_when_full = true;
};

struct ShrinkStats {
    std::size_t codes = 0;           // data codes written
    std::size_t increases = 0;       // 256, 1 sequences
    std::size_t clears = 0;          // 256, 2 sequences
    std::size_t clears_below_13 = 0; // clearings before the code size reached 13
    std::size_t early_clears = 0;    // clearings of a table that was not full
    std::size_t nops = 0;            // 256, 3 sequences
    std::size_t leading_controls = 0;
    std::size_t full_table_codes = 0; // codes written while all 8192 codes were in use
    std::size_t kwkwk = 0;  // codes naming the entry made for them (string + its first byte)
    std::size_t reused = 0; // codes written that name a slot freed by a clearing
    std::size_t freed = 0;  // codes freed by all clearings together
    unsigned max_code = 0;
    unsigned final_code_size = 9;
    std::size_t longest_string = 0;
};

Bytes shrink(const Bytes &input, const ShrinkOptions &options = {}, ShrinkStats *stats = nullptr);

// --- Reduce -----------------------------------------------------------------

struct ReduceOptions {
    // Follower set size of each byte value (0..32); empty: up to 32 of the
    // most frequent followers.  A size larger than the number of distinct
    // followers is filled up with bytes that never follow.
    std::vector<unsigned> follower_sizes;
    bool matches = true; // false: literals and escapes only
};

struct ReduceStats {
    std::size_t literals = 0;
    std::size_t escaped_dle = 0; // the byte 144 written as 144, 0
    std::size_t matches = 0;
    std::size_t long_matches = 0; // with the length byte of state 2
    std::size_t longest_match = 0;
    std::size_t farthest_distance = 0;
    std::size_t before_start = 0;   // matches reaching before the first byte
    std::size_t follower_coded = 0; // bytes coded as an index into a follower set
    std::size_t flagged_raw = 0;    // bytes after the flag bit 1
    std::size_t plain_raw = 0;      // bytes after a byte with no followers
    uint64_t set_sizes = 0;         // bit N set: some follower set has N members
};

// factor: 1..4 (methods 2..5).
Bytes reduce(const Bytes &input, unsigned factor, const ReduceOptions &options = {},
             ReduceStats *stats = nullptr);

// Longest copy and farthest distance of a factor.
std::size_t reduce_longest(unsigned factor);
std::size_t reduce_farthest(unsigned factor);

// --- Implode ----------------------------------------------------------------

constexpr unsigned IMPLODE_8K = 2, IMPLODE_LITERAL_TREE = 4; // general purpose flag bits

struct ImplodeOptions {
    bool matches = true;
    // Bit lengths to use instead of the ones made from the data (each list
    // empty or of 256, 64 and 64 entries, forming complete codes).
    std::vector<unsigned> literal_lengths, length_lengths, distance_lengths;
};

struct ImplodeStats {
    std::size_t literals = 0;
    std::size_t matches = 0;
    std::size_t extra_length = 0; // matches with length symbol 63 and its extra byte
    std::size_t longest_match = 0;
    std::size_t farthest_distance = 0;
    std::size_t before_start = 0;
    unsigned longest_literal_code = 0, longest_length_code = 0, longest_distance_code = 0;
};

// flags: IMPLODE_8K and IMPLODE_LITERAL_TREE, as in the general purpose flag.
Bytes implode(const Bytes &input, unsigned flags, const ImplodeOptions &options = {},
              ImplodeStats *stats = nullptr);

std::size_t implode_longest(unsigned flags);
std::size_t implode_farthest(unsigned flags);

// --- Archives ---------------------------------------------------------------

struct ZipMember {
    std::string name;
    unsigned method = 0;
    unsigned flags = 0;
    Bytes data;        // the member's uncompressed bytes
    Bytes compressed;  // what the archive holds for it
    unsigned host = 0; // 0: MS-DOS, as the period's archivers wrote
};

// The member's bytes packed with a method by name (see method_by_name).
ZipMember pack_member(const std::string &name, const std::string &method, const Bytes &data);

// Methods by name: stored, shrink, reduce1..reduce4, implode (4 KiB, two
// trees), implode-lit (4 KiB, three trees), implode8k, implode8k-lit.
// Returns false for an unknown name.
bool method_by_name(const std::string &name, unsigned *method, unsigned *flags);

// A whole archive: local headers and data, central directory, end record,
// with CRC-32 and sizes from the members.
Bytes write_zip(const std::vector<ZipMember> &members);

} // namespace kexenc
