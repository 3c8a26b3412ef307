// Inflate driven directly: a raw Deflate stream is read through the input
// layer from a temporary file, and every window flush is captured as one
// record of a sequenced-packet socket (a message-mode pipe on Windows), so
// tests see the bytes, the sizes of the writes, the diagnostics and the
// status.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codecs/inflate.h"
#include "conformance.h"
#include "deflate_bits.h"
#include "engine.h"
#include "extract/output.h"
#include "headers.h"
#include "input.h"

using namespace deflate_test;

namespace
{

struct InflateResult {
    int status = -1;
    std::string data;
    std::vector<std::size_t> writes;
    std::string err;
    uint32_t crc = 0; // CRC-32 of the output (complemented register)
};

std::string read_file(FILE *f)
{
    std::string text;
    std::fflush(f);
    std::rewind(f);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    return text;
}

void ensure_buffers()
{
    if (!buffers.input_buffer)
        buffers.input_buffer.reset(new unsigned char[INPUT_BUFFER_SIZE]);
    if (!buffers.output_buffer)
        buffers.output_buffer.reset(new unsigned char[OUTPUT_BUFFER_SIZE]);
}

// Inflates archive bytes [start, start + compressed_size) of file f with
// entry: inflate_member, or deflate64_member for Deflate64.
InflateResult inflate_from(FILE *f, int32_t start, int32_t compressed_size, int quiet = 0,
                           int (*entry)() = inflate_member)
{
    ensure_buffers();
    InflateResult r;
    static MemberInfo member;
    member = MemberInfo{};
    headers.current_member = &member;
    options.test_only = 0;
    options.extract_to_stdout = 0;
    options.quiet_level = quiet;
    output.disk_full_state = 0;
    output.running_crc = 0xFFFFFFFFu;

    attach_archive(fileno(f));
    input.offset_correction = 0;
    input.buffer_block_offset = -1; // nothing buffered yet
    input.buffer_cursor = buffers.input_buffer.get();
    input.buffer_count = 0;
    EXPECT_EQ(seek_archive(start), ST_OK);
    input.compressed_left = compressed_size;

#ifdef _WIN32
    // Each write into a message-mode pipe arrives as one message; a message
    // longer than the buffer comes in parts, the first with ERROR_MORE_DATA.
    static unsigned serial = 0;
    const std::string name = "\\\\.\\pipe\\kex-inflate-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(++serial);
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0,
                                     1 << 17, 0, nullptr);
    EXPECT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE);
    const int write_fd = _open_osfhandle(reinterpret_cast<intptr_t>(client), _O_WRONLY | _O_BINARY);
    std::thread reader([&] {
        std::vector<char> record(1 << 17);
        bool continued = false;
        for (;;) {
            DWORD n = 0;
            BOOL done =
                ReadFile(server, record.data(), static_cast<DWORD>(record.size()), &n, nullptr);
            if (!done && GetLastError() != ERROR_MORE_DATA)
                break;
            if (continued)
                r.writes.back() += n;
            else
                r.writes.push_back(n);
            r.data.append(record.data(), n);
            continued = !done;
        }
    });
    output.output_file = write_fd;
#else
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    std::thread reader([&] {
        std::vector<char> record(1 << 17);
        for (;;) {
            ssize_t n = recv(sv[1], record.data(), record.size(), 0);
            if (n <= 0)
                break;
            r.writes.push_back(static_cast<std::size_t>(n));
            r.data.append(record.data(), static_cast<std::size_t>(n));
        }
    });
    output.output_file = sv[0];
#endif
    FILE *saved_err = streams.err;
    streams.err = std::tmpfile();

    r.status = entry();

    r.err = read_file(streams.err);
    std::fclose(streams.err);
    streams.err = saved_err;
#ifdef _WIN32
    _close(write_fd); // the reader sees the pipe broken and ends
    reader.join();
    CloseHandle(server);
#else
    shutdown(sv[0], SHUT_WR);
    reader.join();
    close(sv[0]);
    close(sv[1]);
#endif
    r.crc = ~output.running_crc;
    input.archive_handle = -1;
    return r;
}

InflateResult run_inflate(const std::string &stream, int32_t compressed_size = -1, int quiet = 0,
                          int (*entry)() = inflate_member)
{
    FILE *f = std::tmpfile();
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fflush(f);
    InflateResult r = inflate_from(
        f, 0, compressed_size < 0 ? static_cast<int32_t>(stream.size()) : compressed_size, quiet,
        entry);
    std::fclose(f);
    return r;
}

// Streams are built from these pieces.
void stored_block(BitWriter &w, bool final, const std::string &data)
{
    w.put(final ? 1 : 0, 1);
    w.put(0, 2);
    w.align();
    w.put(static_cast<uint32_t>(data.size()), 16);
    w.put(static_cast<uint32_t>(~data.size()) & 0xFFFF, 16);
    w.put_bytes(data);
}

void fixed_header(BitWriter &w, bool final)
{
    w.put(final ? 1 : 0, 1);
    w.put(1, 2);
}

// A length/distance pair in the given codes (RFC 1951 length and distance
// symbols; only the combinations the tests use).
void put_match(BitWriter &w, const Huffman &literals, const Huffman &distances, unsigned length,
               unsigned distance)
{
    static const unsigned lbase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned dbase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int ls = 28;
    while (lbase[ls] > length)
        --ls;
    literals.put(w, 257 + ls);
    w.put(length - lbase[ls], lextra[ls]);
    int ds = 29;
    while (dbase[ds] > distance)
        --ds;
    distances.put(w, ds);
    w.put(distance - dbase[ds], ds < 4 ? 0 : (ds - 2) / 2);
}

// The stream inflates without a message to exactly expect.
void expect_inflates_to(const std::string &stream, const std::string &expect)
{
    InflateResult r = run_inflate(stream);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.data.size(), expect.size());
    EXPECT_TRUE(r.data == expect);
}

std::string repeat_pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

class Inflate : public ::testing::Test
{
  protected:
    void TearDown() override { release_fixed_tables(); }
};

// Literal/length lengths over 257 symbols and a complete distance code of
// 30, as most dynamic cases use them.
std::vector<uint8_t> with_distances(std::vector<uint8_t> literals,
                                    const std::vector<uint8_t> &distances)
{
    literals.insert(literals.end(), distances.begin(), distances.end());
    return literals;
}

struct StreamCase {
    const char *name;
    std::string stream;
    int status;
    std::string output; // compared when status is 0
    std::string err;
    int quiet;
};

std::vector<StreamCase> edge_cases()
{
    std::vector<StreamCase> cases;
    const std::vector<uint8_t> lit258 = complete_lengths(258);
    const std::vector<uint8_t> dist30 = complete_lengths(30);
    const Huffman l258(lit258);
    const Huffman d30(dist30);

    {
        BitWriter w;
        stored_block(w, true, "");
        cases.push_back({"final stored block of length 0", w.finish(), 0, "", "", 0});
    }
    {
        BitWriter w;
        w.put(1, 1);
        w.put(0, 2);
        w.align();
        w.put(5, 16);
        w.put(0xFFFA ^ 1, 16);
        cases.push_back({"NLEN not the complement of LEN", w.finish() + "hello", 1, "", "", 0});
    }
    {
        BitWriter w;
        w.put(1, 1);
        w.put(3, 2);
        cases.push_back({"block type 3", w.finish(), 2, "", "", 0});
    }
    {
        // 288 literal/length and 32 distance codes, all used by the header.
        const std::vector<uint8_t> lit = complete_lengths(288), dist = complete_lengths(32);
        const Huffman l(lit), d(dist);
        for (int variant = 0; variant < 3; ++variant) {
            BitWriter w;
            put_dynamic_header(w, true, 288, 32, plain_sequence(with_distances(lit, dist)));
            l.put(w, 'a');
            l.put(w, 'b');
            put_match(w, l, d, 3, 2);
            if (variant == 1)
                l.put(w, 286);
            if (variant == 2) {
                l.put(w, 257);
                d.put(w, 30);
            }
            l.put(w, 256);
            static const char *names[] = {"dynamic header with 288 and 32 codes",
                                          "literal/length symbol 286 in the data",
                                          "distance symbol 30 in the data"};
            cases.push_back({names[variant], w.finish(), variant == 0 ? 0 : 1, "ababa", "", 0});
        }
    }
    {
        // Symbols 0..2 get no code through a repeat of the previous length
        // before any length was sent, which repeats 0.
        std::vector<uint8_t> lit(3, 0);
        std::vector<uint8_t> rest = complete_lengths(254);
        lit.insert(lit.end(), rest.begin(), rest.end());
        std::vector<CodeLengthSymbol> seq = {{16, 0}};
        for (std::size_t s = 3; s < lit.size(); ++s)
            seq.emplace_back(lit[s], 0);
        for (uint8_t d : dist30)
            seq.emplace_back(d, 0);
        const Huffman l(lit);
        BitWriter w;
        put_dynamic_header(w, true, 257, 30, seq);
        l.put(w, 'x');
        l.put(w, 256);
        cases.push_back({"repeat code 16 first", w.finish(), 0, "x", "", 0});
    }
    {
        // One distance code of length 1: complete enough, no note.
        const Huffman d(std::vector<uint8_t>{1});
        BitWriter w;
        put_dynamic_header(w, true, 258, 1, plain_sequence(with_distances(lit258, {1})));
        l258.put(w, 'q');
        put_match(w, l258, d, 3, 1);
        l258.put(w, 256);
        cases.push_back({"distance code of one code of length 1", w.finish(), 0, "qqqq", "", 0});
    }
    for (int quiet = 0; quiet <= 1; ++quiet) {
        // Distance lengths 1 and 2 leave a quarter of the code space unowned.
        const std::vector<uint8_t> dist = {1, 2};
        const Huffman d(dist);
        BitWriter w;
        put_dynamic_header(w, true, 258, 2, plain_sequence(with_distances(lit258, dist)));
        l258.put(w, 'a');
        l258.put(w, 'b');
        put_match(w, l258, d, 3, 2);
        l258.put(w, 256);
        cases.push_back(
            {quiet ? "incomplete distance code, quiet" : "incomplete distance code decodes",
             w.finish(), 0, "ababa", quiet ? "" : "(incomplete d-tree)  ", quiet});
    }
    for (int quiet = 0; quiet <= 1; ++quiet) {
        std::vector<uint8_t> lit(257, 9);
        BitWriter w;
        put_dynamic_header(w, true, 257, 30, plain_sequence(with_distances(lit, dist30)));
        w.put(0, 16);
        cases.push_back({quiet ? "incomplete literal/length code, quiet"
                               : "incomplete literal/length code fails",
                         w.finish(), 1, "", quiet ? "" : "(incomplete l-tree)  ", quiet});
    }
    {
        std::vector<uint8_t> lit(257, 0);
        BitWriter w;
        put_dynamic_header(w, true, 257, 30, plain_sequence(with_distances(lit, dist30)));
        w.put(0, 16);
        cases.push_back({"literal/length lengths all 0", w.finish(), 1, "", "", 0});
    }
    for (int use_distance = 0; use_distance <= 1; ++use_distance) {
        // No distance codes: fine for literals only, invalid for a match.
        const Huffman l(complete_lengths(258));
        BitWriter w;
        put_dynamic_header(w, true, 258, 1, plain_sequence(with_distances(l.lengths, {0})));
        l.put(w, 'n');
        if (use_distance)
            l.put(w, 257);
        l.put(w, 256);
        cases.push_back(
            {use_distance ? "a match without distance codes" : "literals without distance codes",
             w.finish(), use_distance, "n", "", 0});
    }
    {
        std::vector<uint8_t> lit = lit258;
        lit[0] = 1;
        lit[1] = 1;
        BitWriter w;
        put_dynamic_header(w, true, 258, 30, plain_sequence(with_distances(lit, dist30)));
        cases.push_back({"over-subscribed literal/length lengths", w.finish(), 2, "", "", 0});
    }
    {
        BitWriter w;
        put_dynamic_header(w, true, 257, 30, {}, std::vector<uint8_t>(19, 0));
        cases.push_back({"code-length lengths all 0", w.finish(), 1, "", "", 0});
    }
    {
        std::vector<uint8_t> cl(19, 0);
        cl[8] = 2;
        cl[5] = 2;
        cl[0] = 2; // three codes of 2 bits: incomplete
        BitWriter w;
        put_dynamic_header(w, true, 257, 30, {}, cl);
        cases.push_back({"incomplete code-length code", w.finish(), 1, "", "", 0});
    }
    {
        std::vector<CodeLengthSymbol> seq = plain_sequence(lit258);
        seq.emplace_back(18, 127); // 138 zeros where 30 lengths remain
        BitWriter w;
        put_dynamic_header(w, true, 258, 30, seq);
        cases.push_back({"repeat past the length count", w.finish(), 1, "", "", 0});
    }
    {
        // A repeat that runs from the literal/length lengths into the
        // distance lengths: 255 and 256 get 1 bit, and so do both
        // distance symbols.
        std::vector<CodeLengthSymbol> seq = {{18, 138 - 11}, {18, 117 - 11}, {1, 0}, {16, 0}};
        std::vector<uint8_t> lit(257, 0);
        lit[255] = lit[256] = 1;
        const Huffman l(lit);
        BitWriter w;
        put_dynamic_header(w, true, 257, 2, seq);
        l.put(w, 255);
        l.put(w, 256);
        cases.push_back({"repeat across the two length lists", w.finish(), 0, "\xff", "", 0});
    }
    {
        // Distance 1 repeats one byte; a maximal match.
        BitWriter w;
        fixed_header(w, true);
        fixed_literal_code().put(w, 'z');
        put_match(w, fixed_literal_code(), fixed_distance_code(), 258, 1);
        fixed_literal_code().put(w, 256);
        cases.push_back({"distance 1", w.finish(), 0, std::string(259, 'z'), "", 0});
    }
    {
        // Distances 2 to 9 over a short pattern, overlapping copies.
        BitWriter w;
        fixed_header(w, true);
        std::string expect = "0123456789";
        for (char c : expect)
            fixed_literal_code().put(w, static_cast<unsigned char>(c));
        for (unsigned d = 2; d <= 9; ++d) {
            put_match(w, fixed_literal_code(), fixed_distance_code(), 20 + d, d);
            for (unsigned i = 0; i < 20 + d; ++i)
                expect += expect[expect.size() - d];
        }
        fixed_literal_code().put(w, 256);
        cases.push_back({"overlapping matches of short distances", w.finish(), 0, expect, "", 0});
    }
    for (int fast = 0; fast <= 1; ++fast) {
        // A distance reaching before the member's first byte: with input to
        // spare the fast loop meets it, near the end the careful path.
        BitWriter w;
        fixed_header(w, true);
        fixed_literal_code().put(w, 'a');
        fixed_literal_code().put(w, 'b');
        put_match(w, fixed_literal_code(), fixed_distance_code(), 3, 3);
        for (int i = 0; fast && i < 40; ++i)
            fixed_literal_code().put(w, 'c');
        fixed_literal_code().put(w, 256);
        cases.push_back(
            {fast ? "distance beyond the output, fast loop" : "distance beyond the output",
             w.finish(), 1, "", "", 0});
    }
    for (unsigned distance : {100u, 101u}) {
        // The output of earlier blocks counts; one byte more does not.
        const std::string data = repeat_pattern(100);
        BitWriter w;
        stored_block(w, false, data);
        fixed_header(w, true);
        put_match(w, fixed_literal_code(), fixed_distance_code(), 5, distance);
        fixed_literal_code().put(w, 256);
        cases.push_back({distance == 100 ? "distance of the whole output so far"
                                         : "distance one past the output so far",
                         w.finish(), distance == 100 ? 0 : 1, data + data.substr(0, 5), "", 0});
    }
    {
        BitWriter w;
        fixed_header(w, true);
        cases.push_back({"fixed block cut short", w.finish(), 1, "", "", 0});
    }
    {
        BitWriter w;
        stored_block(w, true, "abcdef");
        std::string s = w.finish();
        s.resize(s.size() - 2);
        cases.push_back({"stored block cut short", s, 1, "", "", 0});
    }
    {
        BitWriter w;
        w.put(0, 1);
        w.put(2, 2);
        w.put(29, 5);
        cases.push_back({"dynamic header cut short", w.finish(), 1, "", "", 0});
    }
    return cases;
}

} // namespace

TEST_F(Inflate, HandMadeStreams)
{
    // Whatever an earlier member left in the window never shows through.
    for (const unsigned char fill : {0x00, 0xA5}) {
        for (const StreamCase &c : edge_cases()) {
            SCOPED_TRACE(std::string(c.name) + (fill ? ", window filled" : ""));
            std::memset(output.history_window, fill, sizeof output.history_window);
            InflateResult r = run_inflate(c.stream, -1, c.quiet);
            EXPECT_EQ(r.status, c.status);
            if (c.status == 0) {
                EXPECT_EQ(r.data, c.output);
                if (!c.output.empty())
                    EXPECT_EQ(r.writes, std::vector<std::size_t>{c.output.size()});
            }
            EXPECT_EQ(r.err, c.err);
        }
    }
}

namespace
{

// A complete code whose lengths run 1, 2, ..., longest - 1, longest,
// longest over the given symbols (in that order); every other symbol of
// the alphabet gets no code.
std::vector<uint8_t> skewed_lengths(std::size_t alphabet, const std::vector<unsigned> &symbols,
                                    unsigned longest)
{
    std::vector<uint8_t> lengths(alphabet, 0);
    for (unsigned i = 0; i < longest + 1; ++i)
        lengths.at(symbols.at(i)) = static_cast<uint8_t>(i < longest ? i + 1 : longest);
    return lengths;
}

} // namespace

TEST_F(Inflate, CodesLongerThanTheFirstLevel)
{
    // Literal/length codes up to 15 bits against an 11-bit first level and
    // distance codes up to 15 bits (with up to 13 extra bits) against an
    // 8-bit one: each case puts the longest codes on the symbols named and
    // decodes a few thousand symbols, the most in the fast loop and the
    // last ones in the careful path.
    static const unsigned lbase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned dbase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    const struct {
        const char *name;
        unsigned literal_longest, distance_longest;
        std::vector<unsigned> literal_symbols, distance_symbols; // shortest code first
    } cases[] = {
        {"10 and 7 bits (one level)",
         10,
         7,
         {'a', 257, 'b', 266, 'c', 'd', 270, 'e', 284, 'f', 256},
         {0, 3, 10, 20, 27, 28, 29, 29 - 8}},
        {"11 and 8 bits (the first levels exactly)",
         11,
         8,
         {'a', 257, 'b', 266, 'c', 'd', 270, 'e', 284, 'f', 285, 256},
         {0, 3, 10, 20, 27, 26, 12, 28, 29}},
        {"12 and 9 bits",
         12,
         9,
         {'a', 257, 'b', 266, 'c', 'd', 270, 'e', 284, 'f', 285, 'g', 256},
         {0, 3, 10, 20, 27, 26, 12, 5, 28, 29}},
        {"15 and 15 bits",
         15,
         15,
         {'a', 257, 'b', 266, 'c', 'd', 270, 'e', 'h', 'i', 'j', 'k', 284, 'f', 285, 256},
         {0, 3, 10, 20, 27, 26, 12, 5, 6, 7, 8, 9, 11, 13, 28, 29}},
        {"15 bits with the end of block shortest",
         15,
         15,
         {256, 'a', 257, 'b', 266, 'c', 'd', 270, 'e', 'h', 'i', 'j', 284, 'f', 285, 'k'},
         {29, 0, 3, 10, 20, 27, 26, 12, 5, 6, 7, 8, 9, 11, 13, 28}},
    };
    // Both copies of the fast loop, where the processor has BMI2.
    const bool bmi2 = inflate.use_bmi2;
    for (int pass = 0; pass < (bmi2 ? 2 : 1); ++pass)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pass == 1 ? ", without BMI2" : ""));
            inflate.use_bmi2 = bmi2 && pass == 0;
            const std::vector<uint8_t> lit =
                skewed_lengths(286, c.literal_symbols, c.literal_longest);
            const std::vector<uint8_t> dist =
                skewed_lengths(30, c.distance_symbols, c.distance_longest);
            const Huffman l(lit), d(dist);
            std::vector<unsigned> literals, lengths_used;
            for (unsigned s : c.literal_symbols) {
                if (s < 256)
                    literals.push_back(s);
                if (s > 256)
                    lengths_used.push_back(s);
            }
            const std::vector<unsigned> &distances_used = c.distance_symbols;

            BitWriter w;
            put_dynamic_header(w, true, 286, 30, plain_sequence(with_distances(lit, dist)));
            std::string expect;
            uint32_t x = 12345;
            auto next = [&x](uint32_t n) {
                x = x * 1664525u + 1013904223u;
                return (x >> 8) % n;
            };
            for (int i = 0; i < 6000; ++i) {
                const unsigned ds =
                    distances_used[next(static_cast<uint32_t>(distances_used.size()))];
                const unsigned dextra = ds < 4 ? 0 : (ds - 2) / 2;
                const unsigned dvalue = next(1u << dextra);
                const unsigned distance = dbase[ds] + dvalue;
                if (next(3) == 0 || distance > expect.size()) {
                    const unsigned s = literals[next(static_cast<uint32_t>(literals.size()))];
                    l.put(w, s);
                    expect += static_cast<char>(s);
                    continue;
                }
                const unsigned ls = lengths_used[next(static_cast<uint32_t>(lengths_used.size()))];
                const unsigned lvalue = next(1u << lextra[ls - 257]);
                const unsigned length = lbase[ls - 257] + lvalue;
                l.put(w, ls);
                w.put(lvalue, lextra[ls - 257]);
                d.put(w, ds);
                w.put(dvalue, dextra);
                for (unsigned k = 0; k < length; ++k)
                    expect += expect[expect.size() - distance];
            }
            l.put(w, 256);
            expect_inflates_to(w.finish(), expect);
        }
    inflate.use_bmi2 = bmi2;
}

// The longest length/distance pairs, back to back: 15-bit length codes
// with 5 extra bits and 15-bit distance codes with 13, the most bits a
// pair can take (with a 32-bit bit buffer the fast loop refills three times
// for one), over some 50 KB of compressed data, so that pairs meet the end
// of the 2,048-byte input blocks at every bit position.  The fast loop must
// decode them from the member's bytes alone, never from what lies past
// them in the input buffer.
TEST_F(Inflate, LongestPairsAtEveryInputBlockEnd)
{
    std::vector<unsigned> literal_symbols, distance_symbols;
    for (unsigned s = 'a'; s < 'a' + 14; ++s)
        literal_symbols.push_back(s);
    literal_symbols.push_back(284); // lengths 227..258, 5 extra bits
    literal_symbols.push_back(256);
    for (unsigned s = 0; s < 14; ++s)
        distance_symbols.push_back(s);
    distance_symbols.push_back(28); // distances 16385..24576, 13 extra bits
    distance_symbols.push_back(29); // distances 24577..32768, 13 extra bits
    const std::vector<uint8_t> lit = skewed_lengths(286, literal_symbols, 15);
    const std::vector<uint8_t> dist = skewed_lengths(30, distance_symbols, 15);
    const Huffman l(lit), d(dist);

    // A window of output first, so that every distance reaches into it.
    std::string expect = repeat_pattern(32768);
    BitWriter w;
    stored_block(w, false, expect);
    put_dynamic_header(w, true, 286, 30, plain_sequence(with_distances(lit, dist)));
    uint32_t x = 777;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    while (w.bytes.size() < 50000) {
        // Now and then a 1-bit literal, which moves the pairs' bit position.
        if (next(4) == 0) {
            l.put(w, 'a');
            expect += 'a';
            continue;
        }
        const unsigned length_extra = next(31);
        const unsigned distance_symbol = 28 + next(2);
        const unsigned distance_extra = next(1u << 13);
        l.put(w, 284);
        w.put(length_extra, 5);
        d.put(w, distance_symbol);
        w.put(distance_extra, 13);
        const unsigned length = 227 + length_extra;
        const std::size_t distance = (distance_symbol == 28 ? 16385 : 24577) + distance_extra;
        for (unsigned k = 0; k < length; ++k)
            expect += expect[expect.size() - distance];
    }
    l.put(w, 256);
    expect_inflates_to(w.finish(), expect);
}

TEST_F(Inflate, LongestFirstLevelLiteralsAtEveryInputBlockEnd)
{
    // Literals whose codes fill the first level (11 bits), two of which a
    // pass of the fast loop takes from one refill (22 of the 24 bits a
    // 32-bit refill holds), mixed with 1-bit literals that move their bit
    // position, over a stream long enough to cross the input buffer's
    // ends, and up to the member's end, which the last ones reach.
    std::vector<unsigned> literal_symbols;
    for (unsigned s = 'a'; s < 'a' + 11; ++s)
        literal_symbols.push_back(s);
    literal_symbols.push_back(256);
    const std::vector<uint8_t> lit = skewed_lengths(257, literal_symbols, 11);
    const Huffman l(lit);
    ASSERT_EQ(lit['k'], 11);
    ASSERT_EQ(lit[256], 11);
    for (unsigned ending = 0; ending < 8; ++ending) {
        SCOPED_TRACE(ending);
        BitWriter w;
        put_dynamic_header(w, true, 257, 1, plain_sequence(with_distances(lit, {0})));
        std::string expect;
        uint32_t x = 99 + ending;
        while (w.bytes.size() < 40000 + ending) {
            x = x * 1664525u + 1013904223u;
            const unsigned c = (x >> 8) % 5 == 0 ? 'a' : 'k';
            l.put(w, c);
            expect += static_cast<char>(c);
        }
        l.put(w, 256);
        expect_inflates_to(w.finish(), expect);
    }
}

// Deflate64's longest pairs: length symbol 285 (16 extra bits) and
// distance symbols 30 and 31 (14 extra bits), each with a 15-bit code, 60
// bits a pair, at every position relative to the input's end, on both
// bit-buffer widths.  Now and then a length above 258 runs across the
// window's end.
TEST_F(Inflate, Deflate64LongestPairsAtEveryInputBlockEnd)
{
    std::vector<unsigned> literal_symbols, distance_symbols;
    for (unsigned s = 'a'; s < 'a' + 14; ++s)
        literal_symbols.push_back(s);
    literal_symbols.push_back(285); // lengths 3..65538, 16 extra bits
    literal_symbols.push_back(256);
    for (unsigned s = 0; s < 14; ++s)
        distance_symbols.push_back(s);
    distance_symbols.push_back(30); // distances 32769..49152, 14 extra bits
    distance_symbols.push_back(31); // distances 49153..65536, 14 extra bits
    const std::vector<uint8_t> lit = skewed_lengths(286, literal_symbols, 15);
    const std::vector<uint8_t> dist = skewed_lengths(32, distance_symbols, 15);
    const Huffman l(lit), d(dist);

    // 64 KiB of output first, so that every distance reaches into it.
    std::string expect = repeat_pattern(65536);
    BitWriter w;
    stored_block(w, false, expect.substr(0, 32768));
    stored_block(w, false, expect.substr(32768));
    put_dynamic_header(w, true, 286, 32, plain_sequence(with_distances(lit, dist)));
    const std::size_t header_end = w.bytes.size();
    uint32_t x = 64;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    while (w.bytes.size() < header_end + 50000) {
        if (next(4) == 0) {
            l.put(w, 'a');
            expect += 'a';
            continue;
        }
        const unsigned length_extra = next(64) == 0 ? next(65536) : next(300);
        const unsigned distance_symbol = 30 + next(2);
        const unsigned distance_extra = next(1u << 14);
        l.put(w, 285);
        w.put(length_extra, 16);
        d.put(w, distance_symbol);
        w.put(distance_extra, 14);
        const unsigned length = 3 + length_extra;
        const std::size_t distance = (distance_symbol == 30 ? 32769 : 49153) + distance_extra;
        for (unsigned k = 0; k < length; ++k)
            expect += expect[expect.size() - distance];
    }
    l.put(w, 256);
    const std::string stream = w.finish();
    InflateResult r = run_inflate(stream, -1, 0, deflate64_member);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.data.size(), expect.size());
    EXPECT_TRUE(r.data == expect);
    // As Deflate the same stream means something else: symbol 285 there is
    // length 258 with no extra bits, and distance symbols 30 and 31 are
    // invalid.
    EXPECT_FALSE(run_inflate(stream).data == expect);
}

TEST_F(Inflate, WindowFlushes)
{
    struct Case {
        const char *name;
        std::string stream;
        std::string output;
        std::vector<std::size_t> writes;
    };
    std::vector<Case> cases;
    {
        // Exactly one window: one write of 32768, and the final flush of 0
        // bytes writes nothing.
        BitWriter w;
        std::string data = repeat_pattern(32768);
        stored_block(w, true, data);
        cases.push_back({"stored, exactly 32768 bytes", w.finish(), data, {32768}});
    }
    {
        BitWriter w;
        std::string data = repeat_pattern(32767);
        fixed_header(w, true);
        for (int i = 0; i < 32767; ++i)
            fixed_literal_code().put(w, static_cast<unsigned char>(data[i]));
        fixed_literal_code().put(w, static_cast<unsigned char>('!'));
        fixed_literal_code().put(w, 256);
        cases.push_back({"literals, exactly 32768 bytes", w.finish(), data + "!", {32768}});
    }
    {
        // A match that crosses the window end, then one whose source wraps
        // back across it.
        std::string data = repeat_pattern(32760);
        BitWriter w;
        stored_block(w, false, data);
        fixed_header(w, true);
        put_match(w, fixed_literal_code(), fixed_distance_code(), 20, 10);
        std::string expect = data;
        for (int i = 0; i < 20; ++i)
            expect += expect[expect.size() - 10];
        put_match(w, fixed_literal_code(), fixed_distance_code(), 258, 32000);
        for (int i = 0; i < 258; ++i)
            expect += expect[expect.size() - 32000];
        put_match(w, fixed_literal_code(), fixed_distance_code(), 100, 32768);
        for (int i = 0; i < 100; ++i)
            expect += expect[expect.size() - 32768];
        fixed_literal_code().put(w, 256);
        cases.push_back(
            {"matches across a flush", w.finish(), expect, {32768, expect.size() - 32768}});
    }
    {
        // Several stored blocks filling more than two windows.
        std::string data = repeat_pattern(70000);
        BitWriter w;
        stored_block(w, false, data.substr(0, 65535));
        stored_block(w, true, data.substr(65535));
        cases.push_back(
            {"stored blocks over three windows", w.finish(), data, {32768, 32768, 70000 - 65536}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InflateResult r = run_inflate(c.stream);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.data == c.output) << "output differs";
        EXPECT_EQ(r.writes, c.writes);
    }
}

TEST_F(Inflate, MatchCopiesAtEveryWindowPlace)
{
    // Matches of distances 1..40 and of every length class, and matches
    // reaching back to 32768, over several windows: copies end just before
    // a flush, next to the window's end and with sources across it, and
    // some blocks end on a match and are followed by a stored block.  The
    // fast loop's copies store whole words past a match's end; none of
    // those bytes may show in the output or in the window's history.  Both
    // copies of the fast loop, where the processor has BMI2: on the 32-bit
    // build their match copies differ (vector pieces in the BMI2 copy).
    static const unsigned lengths[] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  15,  16, 17,
                                       23, 24, 25, 31, 32, 33, 64, 100, 255, 257, 258};
    const bool bmi2 = inflate.use_bmi2;
    for (unsigned run = 0; run < (bmi2 ? 6u : 3u); ++run) {
        const unsigned seed = run % 3 + 1;
        inflate.use_bmi2 = bmi2 && run < 3;
        SCOPED_TRACE(std::to_string(seed) + (bmi2 && run >= 3 ? ", without BMI2" : ""));
        std::mt19937 random(seed);
        BitWriter w;
        std::string expect = repeat_pattern(40);
        stored_block(w, false, expect);
        fixed_header(w, false);
        while (expect.size() < 5 * 32768 + 1000) {
            const unsigned pick = random() % 16;
            if (pick == 0) {
                // A block that ends on a match, then a few stored bytes.
                fixed_literal_code().put(w, 256);
                const std::string data = repeat_pattern(random() % 20 + 1);
                stored_block(w, false, data);
                expect += data;
                fixed_header(w, false);
            } else if (pick < 4) {
                const unsigned char c = static_cast<unsigned char>(random());
                fixed_literal_code().put(w, c);
                expect += static_cast<char>(c);
            } else {
                const unsigned length = lengths[random() % (sizeof lengths / sizeof *lengths)];
                const std::size_t reach = expect.size() < 32768 ? expect.size() : 32768;
                const unsigned distance =
                    pick < 12 ? random() % 40 + 1
                              : static_cast<unsigned>(reach - random() % (reach < 64 ? reach : 64));
                put_match(w, fixed_literal_code(), fixed_distance_code(), length,
                          distance <= reach ? distance : 1);
                const std::size_t from = expect.size() - (distance <= reach ? distance : 1);
                for (unsigned i = 0; i < length; ++i)
                    expect += expect[from + i];
            }
        }
        fixed_literal_code().put(w, 256);
        fixed_header(w, true);
        fixed_literal_code().put(w, 256);
        InflateResult r = run_inflate(w.finish());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.data.size(), expect.size());
        EXPECT_TRUE(r.data == expect) << "output differs";
        std::vector<std::size_t> writes(expect.size() / 32768, 32768);
        if (expect.size() % 32768 != 0)
            writes.push_back(expect.size() % 32768);
        EXPECT_EQ(r.writes, writes);
    }
    inflate.use_bmi2 = bmi2;
}

TEST_F(Inflate, MatchesInTheMembersLastBytes)
{
    // The last matches of a member are decoded one symbol at a time, the
    // input being too short for the fast loop, at window places before,
    // at and past the last one with room for a whole match and its
    // overrun (323 bytes before the end of a 32 KiB half) and next to the
    // window's end.  No byte stored past a match may show.
    static const unsigned places[] = {40,    1000,  32368, 32438, 32444, 32445, 32446,
                                      32468, 32765, 32768, 32773, 65206, 65216, 65533};
    static const struct {
        unsigned distance, length;
    } pairs[] = {{1, 3},   {1, 258},  {2, 17},  {7, 100},  {8, 64},
                 {15, 65}, {16, 258}, {17, 33}, {40, 258}, {300, 3}};
    for (unsigned place : places)
        for (const auto &pair : pairs) {
            if (pair.distance > place)
                continue;
            SCOPED_TRACE(std::to_string(place) + " bytes, distance " +
                         std::to_string(pair.distance) + ", length " + std::to_string(pair.length));
            BitWriter w;
            std::string expect = repeat_pattern(place);
            stored_block(w, false, expect);
            fixed_header(w, true);
            for (int k = 0; k < 2; ++k) {
                put_match(w, fixed_literal_code(), fixed_distance_code(), pair.length,
                          pair.distance);
                const std::size_t from = expect.size() - pair.distance;
                for (unsigned i = 0; i < pair.length; ++i)
                    expect += expect[from + i];
            }
            fixed_literal_code().put(w, 256);
            InflateResult r = run_inflate(w.finish());
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.data == expect) << "output differs";
            std::vector<std::size_t> writes(expect.size() / 32768, 32768);
            if (expect.size() % 32768 != 0)
                writes.push_back(expect.size() % 32768);
            EXPECT_EQ(r.writes, writes);
        }
}

TEST_F(Inflate, DynamicCodesOnSymbolsAtEveryWordEdge)
{
    // The table builder passes over eight symbols without a code at once:
    // codes on the first and last symbols of such groups, on the symbols of
    // a shorter tail after the last whole group (lists of 258, 263, 265 and
    // 286 literal/length and of 1, 9, 30 and 32 distance lengths), and on
    // the tail alone.
    static const unsigned dbase[17] = {1,  2,  3,  4,  5,  7,   9,   13, 17,
                                       25, 33, 49, 65, 97, 129, 193, 257};
    const struct {
        unsigned literal_count, distance_count;
        std::vector<unsigned> literals; // beside 256 and 257 (length 3)
        std::vector<unsigned> distances;
    } cases[] = {
        {258, 1, {7, 8, 15, 16, 255}, {0}},
        {286, 9, {0, 63, 64, 200, 285}, {0, 7, 8}},
        {265, 30, {'a', 264}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {263, 32, {120, 258, 259, 260, 261, 262}, {16, 31}},
        {263, 2, {258, 262}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.literal_count) + " and " + std::to_string(c.distance_count));
        std::vector<unsigned> used = c.literals;
        used.push_back(256);
        used.push_back(257);
        std::vector<uint8_t> lit(c.literal_count, 0), dist(c.distance_count, 0);
        const std::vector<uint8_t> lit_lengths =
            complete_lengths(static_cast<unsigned>(used.size()));
        for (std::size_t i = 0; i < used.size(); ++i)
            lit.at(used[i]) = lit_lengths[i];
        if (c.distances.size() == 1) {
            dist.at(c.distances[0]) = 1; // a single code of one bit
        } else {
            const std::vector<uint8_t> dist_lengths =
                complete_lengths(static_cast<unsigned>(c.distances.size()));
            for (std::size_t i = 0; i < c.distances.size(); ++i)
                dist.at(c.distances[i]) = dist_lengths[i];
        }
        const Huffman l(lit), d(dist);
        BitWriter w;
        put_dynamic_header(w, true, c.literal_count, c.distance_count,
                           plain_sequence(with_distances(lit, dist)));
        // At least 300 literals where the code has any (the last case has
        // none, and no match either).
        std::string expect;
        for (int round = 0; round < 300; ++round)
            for (unsigned s : c.literals)
                if (s < 256) {
                    l.put(w, s);
                    expect += static_cast<char>(s);
                }
        for (unsigned ds : c.distances)
            if (ds < 17 && !expect.empty()) {
                l.put(w, 257);
                d.put(w, ds);
                w.put(0, ds < 4 ? 0 : (ds - 2) / 2);
                const std::size_t from = expect.size() - dbase[ds];
                for (unsigned i = 0; i < 3; ++i)
                    expect += expect[from + i];
            }
        l.put(w, 256);
        expect_inflates_to(w.finish(), expect);
    }
}

TEST_F(Inflate, TruncatedDataEndsQuickly)
{
    // A fixed block whose data ends at once reads 1-bits from then on: the
    // all-ones 9-bit code is a literal, so without an end-of-input check it
    // would decode forever.  Also: a member whose compressed size reaches
    // past the end of the archive file.
    BitWriter w;
    fixed_header(w, false);
    for (int i = 0; i < 100; ++i)
        fixed_literal_code().put(w, 'k');
    std::string stream = w.finish();
    auto started = std::chrono::steady_clock::now();
    InflateResult r = run_inflate(stream);
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(r.data.size(), 32768u);
    InflateResult beyond = run_inflate(stream, 10000000);
    EXPECT_EQ(beyond.status, 1);
    EXPECT_LE(beyond.data.size(), 32768u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(Inflate, FixedTablesBuiltOncePerRun)
{
    BitWriter w;
    fixed_header(w, true);
    fixed_literal_code().put(w, 'f');
    fixed_literal_code().put(w, 256);
    const std::string stream = w.finish();

    ASSERT_EQ(inflate.fixed_literal_table, nullptr);
    EXPECT_EQ(run_inflate(stream).data, "f");
    const DecodeEntry *first = inflate.fixed_literal_table;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(inflate.fixed_literal_bits, 7);
    EXPECT_EQ(inflate.fixed_distance_bits, 6);
    EXPECT_EQ(run_inflate(stream).data, "f");
    EXPECT_EQ(inflate.fixed_literal_table, first);

    release_fixed_tables();
    EXPECT_EQ(inflate.fixed_literal_table, nullptr);
    EXPECT_EQ(inflate.fixed_distance_table, nullptr);
    EXPECT_EQ(run_inflate(stream).data, "f");
    EXPECT_NE(inflate.fixed_literal_table, nullptr);
}

namespace
{

struct ZipMember {
    std::string name;
    unsigned method;
    uint32_t crc;
    int32_t data_offset;
    uint32_t compressed_size;
    uint32_t size;
};

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

unsigned u16(const std::string &s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

uint32_t u32(const std::string &s, std::size_t at)
{
    return u16(s, at) | static_cast<uint32_t>(u16(s, at + 2)) << 16;
}

// The members of an archive without data descriptors, by local headers.
std::vector<ZipMember> local_members(const std::string &zip)
{
    std::vector<ZipMember> members;
    std::size_t at = 0;
    while (at + 30 <= zip.size() && zip.compare(at, 4, "PK\x03\x04") == 0) {
        ZipMember m;
        m.method = u16(zip, at + 8);
        m.crc = u32(zip, at + 14);
        m.compressed_size = u32(zip, at + 18);
        m.size = u32(zip, at + 22);
        unsigned name_length = u16(zip, at + 26), extra_length = u16(zip, at + 28);
        m.name = zip.substr(at + 30, name_length);
        m.data_offset = static_cast<int32_t>(at + 30 + name_length + extra_length);
        at = static_cast<std::size_t>(m.data_offset) + m.compressed_size;
        members.push_back(m);
    }
    return members;
}

} // namespace

TEST_F(Inflate, PkzipMembersMatchStoredCopies)
{
    SKIP_WITHOUT_CONFORMANCE_ARCHIVES("pkzip/PKZ204E0.ZIP", "pkzip/PKZ204EN.ZIP",
                                      "pkzip/PKZ204EX.ZIP");
    const std::string dir = conformance_path("pkzip/");
    const std::string stored_zip = slurp(dir + "PKZ204E0.ZIP");
    std::map<std::string, std::string> reference;
    for (const ZipMember &m : local_members(stored_zip))
        reference[m.name] = stored_zip.substr(static_cast<std::size_t>(m.data_offset), m.size);
    ASSERT_EQ(reference.size(), 15u);

    for (const char *archive_name : {"PKZ204EN.ZIP", "PKZ204EX.ZIP"}) {
        const std::string path = dir + archive_name;
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        unsigned deflated = 0;
        for (const ZipMember &m : local_members(slurp(path))) {
            if (m.method != 8)
                continue;
            ++deflated;
            SCOPED_TRACE(std::string(archive_name) + " " + m.name);
            InflateResult r =
                inflate_from(f, m.data_offset, static_cast<int32_t>(m.compressed_size));
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.data == reference[m.name]) << "bytes differ";
            EXPECT_EQ(r.crc, m.crc);
            for (std::size_t i = 0; i + 1 < r.writes.size(); ++i)
                EXPECT_EQ(r.writes[i], 32768u);
        }
        // PKZIP 2.04 stores the 7 members of 14 bytes and less.
        EXPECT_EQ(deflated, 8u);
        std::fclose(f);
    }
}

namespace
{

// Random damage to valid streams (bytes changed, data cut short) must end
// with one of the statuses, without a crash or a hang; the sanitizer build
// checks the memory accesses.
void check_damaged_streams(const std::vector<std::string> &streams)
{
    ASSERT_FALSE(streams.empty());
    std::mt19937 random(4242);
    for (int round = 0; round < 150; ++round) {
        std::string s = streams[round % streams.size()];
        if (round % 3 == 0) {
            s.resize(random() % s.size());
        } else {
            for (int k = 0; k < 1 + round % 4; ++k)
                s[random() % s.size()] = static_cast<char>(random());
        }
        InflateResult r = run_inflate(s);
        EXPECT_GE(r.status, 0);
        EXPECT_LE(r.status, 3);
        if (round % 3 == 0)
            EXPECT_NE(r.status, 0) << "a stream cut short must not succeed";
    }
}

// A valid stream of three blocks (dynamic, fixed, dynamic), each of the
// given number of random symbols: literals, and matches of every length
// and distance code whose distance reaches no further back than the bytes
// written so far.
std::string random_valid_stream(std::mt19937 &random, unsigned symbols)
{
    using namespace deflate_test;
    static const unsigned length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned distance_base[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    const Huffman dynamic_literals(complete_lengths(286)), dynamic_distances(complete_lengths(30));
    BitWriter w;
    uint32_t written = 0; // a lower bound: every match counts as 3 bytes
    for (int block = 0; block < 3; ++block) {
        const bool final = block == 2;
        const Huffman *literals = &dynamic_literals, *distances = &dynamic_distances;
        if (block == 1) {
            w.put(0, 1);
            w.put(1, 2);
            literals = &fixed_literal_code();
            distances = &fixed_distance_code();
        } else {
            std::vector<uint8_t> lengths = dynamic_literals.lengths;
            lengths.insert(lengths.end(), dynamic_distances.lengths.begin(),
                           dynamic_distances.lengths.end());
            put_dynamic_header(w, final, 286, 30, plain_sequence(lengths));
        }
        for (unsigned i = 0; i < symbols; ++i) {
            if (written == 0 || random() % 3 == 0) {
                literals->put(w, random() % 256);
                ++written;
                continue;
            }
            const unsigned length_code = random() % 29;
            literals->put(w, 257 + length_code);
            if (length_extra[length_code])
                w.put(random() & ((1u << length_extra[length_code]) - 1),
                      length_extra[length_code]);
            unsigned reachable = 0;
            while (reachable + 1 < 30 && distance_base[reachable + 1] <= std::min(written, 32768u))
                ++reachable;
            const unsigned distance_code = random() % (reachable + 1);
            distances->put(w, distance_code);
            const unsigned extra = distance_code < 4 ? 0 : distance_code / 2 - 1;
            if (extra) {
                const uint32_t room =
                    std::min(written - distance_base[distance_code] + 1, 1u << extra);
                w.put(random() % room, extra);
            }
            written += 3;
        }
        literals->put(w, 256);
    }
    return w.finish();
}

} // namespace

TEST_F(Inflate, DamagedWrittenStreamsEndWithAStatus)
{
    std::mt19937 random(1996);
    std::vector<std::string> streams;
    for (unsigned symbols : {40u, 900u, 6000u}) {
        streams.push_back(random_valid_stream(random, symbols));
        ASSERT_EQ(run_inflate(streams.back()).status, 0) << "the undamaged stream must inflate";
    }
    check_damaged_streams(streams);
}

TEST_F(Inflate, DamagedPkzipStreamsEndWithAStatus)
{
    SKIP_WITHOUT_CONFORMANCE_ARCHIVES("pkzip/PKZ204EX.ZIP");
    const std::string zip = slurp(conformance_path("pkzip/PKZ204EX.ZIP"));
    std::vector<std::string> streams;
    for (const ZipMember &m : local_members(zip))
        if (m.method == 8 && m.compressed_size < 60000)
            streams.push_back(
                zip.substr(static_cast<std::size_t>(m.data_offset), m.compressed_size));
    check_damaged_streams(streams);
}
