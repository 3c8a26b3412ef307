// Member headers and string fields: classification of central entries,
// names cut at 260 characters, skips that honour the offset correction,
// comment display, extra fields and data descriptors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive.h"
#include "engine.h"
#include "headers.h"
#include "input.h"
#include "zip_builder.h"

namespace
{

// Low byte first, the order of ZIP fields: 0x2C61 becomes 0x61, 0x2C. The braces build the string
// from two characters, so zero bytes are kept.
std::string le16(unsigned v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// Low half first, so 0xCAFEBABE is written as BE BA FE CA.
std::string le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// The 42 bytes after a central header signature.
std::string central_fixed(unsigned host, uint32_t external, unsigned name_length,
                          unsigned comment_length = 0)
{
    // The lengths only declare what follows; a caller appends the name itself. CRC, sizes,
    // internal attributes and offset are fixed values that CentralEntryClassification checks, so
    // change both together.
    std::string b;
    b += static_cast<char>(20);
    b += static_cast<char>(host);
    // The explicit length keeps the zero byte, which would otherwise end the literal.
    b += std::string("\x14\x00", 2);
    b += le16(0x0008) + le16(8) + le16(0x7000) + le16(0x2C61);
    b += le32(0xCAFEBABE) + le32(1234) + le32(5678);
    b += le16(name_length) + le16(0) + le16(comment_length) + le16(0) + le16(1);
    b += le32(external) + le32(99);
    return b;
}

// Puts the engine's global state on a temporary file holding exactly the bytes a test passes to
// open(), so each test can call the header readers directly and then use read() to see where they
// left the input position.
class HeaderFields : public ::testing::Test
{
  protected:
    void open(const std::string &bytes)
    {
        // The test's name is part of the file name, so tests do not share a file.
        path = write_temp_file(std::string("headers-") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                               bytes);
        std::strcpy(archive.archive_name, path.c_str());
        buffers.input_buffer.reset(new unsigned char[INPUT_BUFFER_SIZE]);
        buffers.output_buffer.reset(new unsigned char[OUTPUT_BUFFER_SIZE]);
        ASSERT_EQ(open_archive(), 0);
        // No block counts as buffered yet; together with the zero count this makes the seek below
        // load this file's data, not bytes of an earlier test.
        input.buffer_block_offset = -1;
        input.buffer_cursor = buffers.input_buffer.get();
        input.buffer_count = 0;
        input.offset_correction = 0;
        ASSERT_EQ(seek_archive(0), ST_OK);
        // From here messages go to temporary files, which out() and err() read back.
        saved_streams = streams;
        streams.out = std::tmpfile();
        streams.err = std::tmpfile();
        saved_member = headers.current_member;
        headers.current_member = &member;
    }

    void TearDown() override
    {
        close_archive();
        buffers.input_buffer.reset();
        buffers.output_buffer.reset();
        headers.extra_field_copy.reset();
        if (saved_member)
            headers.current_member = saved_member;
        if (streams.out != saved_streams.out) {
            std::fclose(streams.out);
            std::fclose(streams.err);
            streams = saved_streams;
        }
        // The classification cases change this global option, which would otherwise carry over
        // into later tests.
        options.keep_case = 0;
        std::remove(path.c_str());
    }

    static std::string text_of(FILE *f)
    {
        // Flush and rewind let a stream just written be read from its start, so each call returns
        // everything written since open(), not only the newest text.
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            s.append(chunk, n);
        return s;
    }
    std::string out() { return text_of(streams.out); }
    std::string err() { return text_of(streams.err); }

    std::string read(uint32_t count)
    {
        std::string got(count, '\0');
        int n = read_block(reinterpret_cast<unsigned char *>(&got[0]), count);
        // Cut to what was really read: at the end of the file the result is shorter than count, or
        // empty.
        got.resize(n > 0 ? n : 0);
        return got;
    }

    MemberInfo member = {};
    MemberInfo *saved_member = nullptr;
    std::string path;
    EngineStreams saved_streams = {};
};

// Each entry is the fixed part followed at once by its name, without a signature. Reading the
// header and then the name leaves the input at the next entry, so the two calls must stay paired
// and in this order.
TEST_F(HeaderFields, CentralEntryClassification)
{
    const struct {
        unsigned host;
        uint32_t external;
        int keep_case;
        const char *stored_name;
        int host_system;
        bool lowercase;
        bool label;
        // The rows pin these rules: host 200 is reported as 12; attribute 0x08 marks a label for
        // hosts 0 and 11 but not for 3; a label loses a dot at index 8 (DISKLABE.L01 becomes
        // DISKLABEL01) while SHORT.L keeps its dot; byte 0xC4 is not lowercased.
        const char *name;
    } cases[] = {
        {0, 0x20, 0, "README.TXT", 0, true, false, "readme.txt"},
        {0, 0x20, 1, "README.TXT", 0, false, false, "README.TXT"},
        {3, 0, 0, "Mixed.Case", 3, false, false, "Mixed.Case"},
        {4, 0, 0, "CMS FILE", 4, true, false, "cms file"},
        {6, 0, 0, "HPFS.Name", 6, false, false, "HPFS.Name"},
        {200, 0, 0, "Any", 12, false, false, "Any"},
        {0, 0x08, 0, "DISKLABE.L01", 0, false, true, "DISKLABEL01"},
        {11, 0x28, 0, "NTFSLABE.L", 11, false, true, "NTFSLABEL"},
        {0, 0x08, 0, "SHORT.L", 0, false, true, "SHORT.L"},
        {3, 0x08, 0, "unix.lab", 3, false, false, "unix.lab"},
        {0, 0x20, 0, "\xC4LPHA.TXT", 0, true, false, "\xC4lpha.txt"},
    };
    std::string bytes;
    for (const auto &c : cases)
        bytes += central_fixed(c.host, c.external, std::strlen(c.stored_name)) + c.stored_name;
    open(bytes);
    for (const auto &c : cases) {
        // Set before the entry is processed, because the lowercase flag is checked right after
        // that call.
        options.keep_case = c.keep_case;
        ASSERT_EQ(process_central_entry(), ST_OK);
        EXPECT_EQ(member.host_system, c.host_system) << c.stored_name;
        EXPECT_EQ(member.flags.lowercase_name, c.lowercase) << c.stored_name;
        EXPECT_EQ(member.flags.volume_label, c.label) << c.stored_name;
        ASSERT_EQ(handle_string_field(archive.central.name_length, STRING_FILENAME), ST_OK);
        EXPECT_STREQ(headers.member_name, c.name);
    }
    EXPECT_EQ(archive.central.crc32, 0xCAFEBABEu);
    EXPECT_EQ(archive.central.compressed_size, 1234u);
    EXPECT_EQ(archive.central.uncompressed_size, 5678u);
    EXPECT_EQ(archive.central.internal_attributes, 1u);
    EXPECT_EQ(archive.central.local_header_offset, 99u);
}

TEST_F(HeaderFields, ShortCentralEntryIsAnEarlyEnd)
{
    // 30 of the 42 bytes are present.
    open(central_fixed(3, 0, 0).substr(0, 30));
    EXPECT_EQ(read_central_entry(), ST_EARLY_EOF);
}

TEST_F(HeaderFields, NameOf260IsWholeAndLongerNamesAreCut)
{
    const std::string n260(260, 'a');
    const std::string n300 = std::string(260, 'b') + std::string(40, 'c');
    // The markers after each name show that the whole field is consumed: for the long name all 300
    // bytes, though only 260 are kept.
    open(n260 + "NEXT" + n300 + "MORE");
    EXPECT_EQ(handle_string_field(260, STRING_FILENAME), ST_OK);
    EXPECT_EQ(std::string(headers.member_name), n260);
    EXPECT_EQ(read(4), "NEXT");
    EXPECT_EQ(err(), "");
    EXPECT_EQ(handle_string_field(300, STRING_FILENAME), ST_WARN);
    EXPECT_EQ(std::string(headers.member_name), std::string(260, 'b'));
    EXPECT_EQ(read(4), "MORE");
    EXPECT_EQ(err(),
              "warning:  filename too long--truncating.\n[ " + std::string(260, 'b') + " ]\n");
}

TEST_F(HeaderFields, SkipMovesByTheFieldLengthWhateverTheCorrection)
{
    // 100 bytes of stub: recorded offsets are 100 less than file offsets.
    open(std::string(100, 'S') + "0123456789ABCDEF" + std::string(3000, 'x') + "TAIL");
    // Recorded offset 0 now means file offset 100, the first digit. A skip that applied the
    // correction twice or not at all would miss the expected text by 100 bytes.
    input.offset_correction = 100;
    ASSERT_EQ(seek_archive(0), ST_OK);
    EXPECT_EQ(handle_string_field(10, STRING_SKIP), ST_OK);
    EXPECT_EQ(read(4), "ABCD");
    // A skip into the next block.
    EXPECT_EQ(handle_string_field(3002, STRING_SKIP), ST_OK);
    // After ABCD come EF and 3000 x, together the 3002 bytes skipped.
    EXPECT_EQ(read(4), "TAIL");
    EXPECT_EQ(handle_string_field(0, STRING_SKIP), ST_OK);
    EXPECT_EQ(handle_string_field(5, 4), ST_OK); // unknown modes do nothing
    EXPECT_EQ(read(4), "");
}

TEST_F(HeaderFields, CommentDisplayDropsCarriageReturnsAndShowsEscape)
{
    // The array's size, not strlen, gives the length, as the text holds a zero byte. Display stops
    // at that byte and adds a newline, yet the hidden rest is still consumed. Of the two carriage
    // returns before the second newline one remains.
    static const char text[] = "line1\r\nline2\x1b[0m\r\r\n\rend\0hidden";
    const std::string comment(text, sizeof text - 1);
    open(comment + "AFTER");
    EXPECT_EQ(handle_string_field(static_cast<unsigned>(comment.size()), STRING_DISPLAY), ST_OK);
    EXPECT_EQ(out(), "line1\nline2^[[0m\r\nend\n");
    EXPECT_EQ(read(5), "AFTER");
}

TEST_F(HeaderFields, CommentRunningPastTheEndIsAnEarlyEnd)
{
    open("partial");
    // The 7 bytes that exist are shown before the failure is reported, with no closing newline.
    EXPECT_EQ(handle_string_field(100, STRING_DISPLAY), ST_EARLY_EOF);
    EXPECT_EQ(out(), "partial");
}

TEST_F(HeaderFields, ExtraFieldIsCopied)
{
    open(std::string("\x01\x00\x04\x00WXYZ", 8) + "NEXT");
    EXPECT_EQ(handle_string_field(8, STRING_EXTRA), ST_OK);
    ASSERT_TRUE(headers.extra_field_copy);
    EXPECT_EQ(headers.extra_field_length, 8u);
    // Compared by length because the field contains zero bytes.
    EXPECT_EQ(std::memcmp(headers.extra_field_copy.get(), "\x01\x00\x04\x00WXYZ", 8), 0);
    EXPECT_EQ(read(4), "NEXT");
    // NEXT was the last of the file, so nothing is left to copy.
    EXPECT_EQ(handle_string_field(8, STRING_EXTRA), ST_EARLY_EOF);
}

TEST_F(HeaderFields, LocalHeaderWithDataDescriptorTakesCentralValues)
{
    const std::string plain = std::string("\x14\x00", 2) + le16(0) + le16(8) + le16(0) + le16(0) +
                              le32(0x11111111) + le32(500) + le32(900) + le16(5) + le16(0);
    // Flag 0x0008 announces a data descriptor. The size 777 is deliberately not zero: it must be
    // replaced by the central 654, not merely filled in when empty.
    const std::string described = std::string("\x14\x00", 2) + le16(0x0008) + le16(8) + le16(0) +
                                  le16(0) + le32(0) + le32(0) + le32(777) + le16(5) + le16(0);
    open(plain + described + "short");
    member.crc32 = 0xDEADBEEF;
    member.compressed_size = 321;
    member.uncompressed_size = 654;
    ASSERT_EQ(read_local_header(), ST_OK);
    EXPECT_EQ(archive.local.crc32, 0x11111111u);
    EXPECT_EQ(archive.local.compressed_size, 500u);
    // Without the flag the header's own 500 counts, although the member already holds 321.
    EXPECT_EQ(input.compressed_left, 500);
    ASSERT_EQ(read_local_header(), ST_OK);
    EXPECT_EQ(archive.local.crc32, 0xDEADBEEFu);
    EXPECT_EQ(archive.local.compressed_size, 321u);
    // The uncompressed size too: the output is checked against it.
    EXPECT_EQ(archive.local.uncompressed_size, 654u);
    EXPECT_EQ(input.compressed_left, 321);
    EXPECT_EQ(archive.local.name_length, 5u);
    // Only the 5 bytes of "short" remain where a 26-byte header is expected.
    EXPECT_EQ(read_local_header(), ST_EARLY_EOF);
}

} // namespace
