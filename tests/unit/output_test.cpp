// The output stage: CRC-32 of the ZIP format and line-end conversion across
// block boundaries, written to a real file descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "extract/output.h"
#include "headers.h"

namespace
{

TEST(Crc32, MatchesTheZipFormat)
{
    const unsigned char check[] = "123456789";
    // update_crc32 carries the raw register, so the caller starts with all ones and complements
    // the result at the end. The length of 9 leaves out the terminating zero of the literal.
    EXPECT_EQ(~update_crc32(0xFFFFFFFFu, check, 9), 0xCBF43926u);

    // The eight-byte loop agrees with the plain table over any split.
    std::vector<unsigned char> data(1000);
    // The fixed seed gives the same data in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto &b : data)
        b = static_cast<unsigned char>(random());
    uint32_t plain = 0xFFFFFFFFu;
    for (unsigned char b : data)
        plain = crc32_table[(plain ^ b) & 0xFF] ^ (plain >> 8);
    // The splits put the boundary on and off a multiple of eight. 0 makes the first call empty, 8
    // fills one step exactly, 13 leaves five bytes over, and 999 leaves a single byte for the
    // second call.
    for (std::size_t split : {0u, 1u, 7u, 8u, 13u, 999u}) {
        uint32_t crc = update_crc32(0xFFFFFFFFu, data.data(), split);
        crc = update_crc32(crc, data.data() + split, data.size() - split);
        EXPECT_EQ(crc, plain) << split;
    }
}

// Sets up the global state that write_output_block works on: options, current member, buffers and
// a temporary file. A test may call write several times for one member, but must call start_member
// before the next one.
class OutputBlocks : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_options = options;
        options = EngineOptions{};
        buffers.output_buffer.reset(new unsigned char[OUTPUT_BUFFER_SIZE]);
        member = MemberInfo{};
        member.flags.convert_text = true;
        headers.current_member = &member;
        file = std::tmpfile();
        // The engine writes straight to the descriptor and bypasses the buffer of the FILE, so
        // written can read the data back through the same descriptor without a flush.
        output.output_file = fileno(file);
        output.disk_full_state = 0;
        start_member();
    }
    void TearDown() override
    {
        std::fclose(file);
        // fclose has also closed the descriptor, so the global must not keep its number, which the
        // system may give to another file.
        output.output_file = -1;
        output.conversion_buffer.reset();
        buffers.output_buffer.reset();
        options = saved_options;
    }
    void start_member()
    {
        output.running_crc = 0xFFFFFFFFu;
        // Marks the next block as the first of a member, so that a CR at the end of the previous
        // member has no effect on it.
        output.first_block_pending = true;
    }
    // Writes each block as a window block, then also through output_buffer.
    void write(const std::vector<std::string> &blocks, int from_output_buffer = 0)
    {
        for (const std::string &b : blocks) {
            std::vector<unsigned char> bytes(b.begin(), b.end());
            if (from_output_buffer) {
                // A block passed this way must fit in OUTPUT_BUFFER_SIZE, since the copy does not
                // check its length.
                std::copy(bytes.begin(), bytes.end(), buffers.output_buffer.get());
                ASSERT_EQ(write_output_block(buffers.output_buffer.get(),
                                             static_cast<uint32_t>(bytes.size()), 1),
                          0);
            } else {
                ASSERT_EQ(write_output_block(bytes.data(), static_cast<uint32_t>(bytes.size()), 0),
                          0);
            }
        }
    }
    std::string written()
    {
        std::string s;
        // Reading shares the file offset with writing, so it has to start from the beginning. It
        // leaves the offset at the end of the data.
        lseek(output.output_file, 0, SEEK_SET);
        char chunk[4096];
        ssize_t n;
        while ((n = read(output.output_file, chunk, sizeof chunk)) > 0)
            s.append(chunk, n);
        return s;
    }
    EngineOptions saved_options;
    MemberInfo member;
    FILE *file = nullptr;
};

TEST_F(OutputBlocks, ConvertsEveryLineEndToCrLf)
{
    // A CR counts as a line end by itself, and an LF directly after it adds nothing. For "a\r",
    // "\r", "\n" the first CR gives one CR LF, the second gives another, and the LF belongs to the
    // second, so the result has two line ends.
    const struct {
        std::vector<std::string> blocks;
        std::string converted;
    } cases[] = {
        {{"a\r", "\nb"}, "a\r\nb"}, // a CR LF pair split between blocks
        {{"a\rb\nc"}, "a\r\nb\r\nc"},       {{"\r\r\n"}, "\r\n\r\n"}, {{"x\r\ny"}, "x\r\ny"},
        {{"\x1a\n"}, "\x1a\r\n"}, // the end-of-file character stays
        {{"a\r", "\r", "\n"}, "a\r\n\r\n"}, {{"\n"}, "\r\n"},         {{""}, ""},
    };
    for (int from : {0, 1}) {
        for (const auto &c : cases) {
            ASSERT_EQ(ftruncate(output.output_file, 0), 0);
            // ftruncate does not move the file offset. Without the seek the next write would start
            // at the old position and leave zero bytes before it.
            lseek(output.output_file, 0, SEEK_SET);
            start_member();
            write(c.blocks, from);
            EXPECT_EQ(written(), c.converted) << c.converted << " from " << from;
        }
    }
}

TEST_F(OutputBlocks, AFirstBlockForgetsTheCarriedCr)
{
    write({"end\r"});
    start_member(); // the next member begins with LF
    write({"\nnext"});
    // The CR gives the first CR LF, and the LF of the new member gives its own. Had the CR been
    // carried over, the LF would have been taken as its second half and one line end would be
    // missing.
    EXPECT_EQ(written(), "end\r\n\r\nnext");
}

TEST_F(OutputBlocks, CrcCoversTheRawBytesAndTestModeWritesNothing)
{
    // Python's zlib.crc32(b"a\nb"); the converted bytes "a\r\nb" give
    // 0xF35534D7.
    const uint32_t raw_crc = 0xEF0790FBu;
    for (int from : {0, 1}) {
        ASSERT_EQ(ftruncate(output.output_file, 0), 0);
        lseek(output.output_file, 0, SEEK_SET);
        start_member();
        write({"a\n", "b"}, from);
        EXPECT_EQ(written(), "a\r\nb") << "from " << from;
        EXPECT_EQ(~output.running_crc, raw_crc) << "from " << from;
    }

    // In test mode the CRC is still computed, since it is what a test of the archive compares, but
    // the file must stay empty.
    options.test_only = 1;
    ASSERT_EQ(ftruncate(output.output_file, 0), 0);
    start_member();
    write({"a\nb"});
    EXPECT_EQ(~output.running_crc, raw_crc);
    EXPECT_EQ(written(), "");
}

TEST_F(OutputBlocks, AFullWindowOfLineEndsFitsTheTarget)
{
    // This is the worst case for the size of the conversion target: each byte of a full window
    // becomes two.
    std::string block(HISTORY_WINDOW_SIZE, '\n');
    write({block});
    EXPECT_EQ(written().size(), 2 * HISTORY_WINDOW_SIZE);
}

} // namespace
