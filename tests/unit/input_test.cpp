// Archive input layer: exact reads and their ends (a failed one included),
// single compressed bytes bounded by the member's size, and moves that reuse
// the buffered block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive.h"
#include "engine.h"
#include "input.h"
#include "zip_builder.h"

namespace
{

class InputLayer : public ::testing::Test
{
  protected:
    static constexpr int FILE_SIZE = 10000;

    void SetUp() override
    {
        for (int i = 0; i < FILE_SIZE; ++i)
            bytes += static_cast<char>(i % 251);
        path = write_temp_file(std::string("input-") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                               bytes);
        std::strcpy(archive.archive_name, path.c_str());
        buffers.input_buffer.reset(new unsigned char[INPUT_BUFFER_SIZE]);
        ASSERT_EQ(open_archive(), 0);
        // Nothing buffered yet: no block offset can equal this one.
        input.buffer_block_offset = -1;
        input.buffer_cursor = buffers.input_buffer.get();
        input.buffer_count = 0;
        input.offset_correction = 0;
        input.compressed_left = 0;
    }

    void TearDown() override
    {
        close_archive();
        buffers.input_buffer.reset();
        std::remove(path.c_str());
    }

    off_t file_position() const { return lseek(input.archive_handle, 0, SEEK_CUR); }

    std::string expected(int from, int count) const { return bytes.substr(from, count); }

    std::string read(uint32_t count)
    {
        std::string got(count, '\0');
        int n = read_block(reinterpret_cast<unsigned char *>(&got[0]), count);
        got.resize(n > 0 ? n : 0);
        return got;
    }

    std::string bytes;
    std::string path;
};

TEST_F(InputLayer, ReadBlockStopsAtTheEndOfTheFile)
{
    ASSERT_EQ(seek_archive(FILE_SIZE - 10), ST_OK);
    EXPECT_EQ(read(22), expected(FILE_SIZE - 10, 10));
    EXPECT_EQ(read(22), "");
    EXPECT_EQ(read_block(nullptr, 0), 0);
}

TEST_F(InputLayer, ReadBlockCrossesBlockBoundaries)
{
    ASSERT_EQ(seek_archive(2040), ST_OK);
    EXPECT_EQ(read(3000), expected(2040, 3000));
    EXPECT_EQ(read(5), expected(5040, 5));
}

TEST_F(InputLayer, ReadNextByteEndsAtTheMembersCompressedSize)
{
    ASSERT_EQ(seek_archive(100), ST_OK);
    input.compressed_left = 1;
    EXPECT_EQ(read_next_byte(), static_cast<unsigned char>(bytes[100]));
    EXPECT_EQ(read_next_byte(), -1);
    EXPECT_EQ(read_next_byte(), -1);
    EXPECT_EQ(input.compressed_left, -2);
}

TEST_F(InputLayer, ReadNextByteRefillsAndEndsWithTheFile)
{
    ASSERT_EQ(seek_archive(FILE_SIZE - 2050), ST_OK);
    input.compressed_left = 5000;
    std::string got;
    for (int c; (c = read_next_byte()) >= 0;)
        got += static_cast<char>(c);
    EXPECT_EQ(got, expected(FILE_SIZE - 2050, 2050));
    EXPECT_EQ(read_next_byte(), -1);
    // A read after the end met by read_next_byte hands out nothing stale.
    EXPECT_EQ(read(4), "");
}

TEST_F(InputLayer, SeekInsideTheBufferedBlockDoesNotTouchTheFile)
{
    ASSERT_EQ(seek_archive(2100), ST_OK);
    const off_t after_first = file_position();
    ASSERT_EQ(seek_archive(3000), ST_OK);
    EXPECT_EQ(file_position(), after_first);
    EXPECT_EQ(read(100), expected(3000, 100));
    ASSERT_EQ(seek_archive(2050), ST_OK);
    EXPECT_EQ(file_position(), after_first);
    EXPECT_EQ(read(10), expected(2050, 10));
    EXPECT_EQ(read(2000), expected(2060, 2000));
}

TEST_F(InputLayer, OffsetCorrectionShiftsMoves)
{
    input.offset_correction = 100;
    ASSERT_EQ(seek_archive(50), ST_OK);
    EXPECT_EQ(read(4), expected(150, 4));
}

TEST_F(InputLayer, SeekBeforeTheStartIsRefused)
{
    FILE *saved = streams.err;
    streams.err = std::tmpfile();
    input.offset_correction = -100;
    EXPECT_EQ(seek_archive(50), ST_BADERR);
    std::rewind(streams.err);
    char text[512] = {};
    std::fread(text, 1, sizeof text - 1, streams.err);
    std::fclose(streams.err);
    streams.err = saved;
    EXPECT_EQ(std::string(text),
              "error [" + path +
                  "]:  attempt to seek before beginning of zipfile\n"
                  "  (please check that you have transferred or created the zipfile in the\n"
                  "  appropriate BINARY mode and that you have compiled kextra properly)\n");
}

TEST_F(InputLayer, SeekAtOrPastTheEnd)
{
    // 10000 lies in the block that starts at 8192: the move succeeds and the
    // next read meets the end.
    EXPECT_EQ(seek_archive(FILE_SIZE), ST_OK);
    EXPECT_EQ(read(1), "");
    // A block that starts at or past the end cannot be read.
    EXPECT_EQ(seek_archive(10240), ST_EARLY_EOF);
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(seek_archive(0x7FFFFFF0), ST_EARLY_EOF);
    EXPECT_EQ(read(1), "");
    // The layer recovers with a move back into the file.
    ASSERT_EQ(seek_archive(7), ST_OK);
    EXPECT_EQ(read(3), expected(7, 3));
}

TEST_F(InputLayer, FillInputBufferReturnsTheFirstByteOrMinusOne)
{
    ASSERT_EQ(seek_archive(0), ST_OK);
    input.buffer_count = 0; // the block counts as used up: the next one is 2048
    EXPECT_EQ(fill_input_buffer(), static_cast<unsigned char>(bytes[2048]));
    EXPECT_EQ(input.buffer_count, 2047);
    ASSERT_EQ(seek_archive(9000), ST_OK);
    input.buffer_count = 0;
    EXPECT_EQ(fill_input_buffer(), -1);
}

TEST_F(InputLayer, AFailedReadIsReportedByReadBlockOnly)
{
    // A handle open for writing only: every read of it fails.
    close_archive();
    attach_archive(open(path.c_str(), O_WRONLY));
    ASSERT_GE(input.archive_handle, 0);
    FILE *saved = streams.err;
    streams.err = std::tmpfile();
    unsigned char block[22];
    EXPECT_EQ(read_block(block, sizeof block), -1);
    EXPECT_EQ(fill_input_buffer(), -1);
    std::rewind(streams.err);
    char text[512] = {};
    std::fread(text, 1, sizeof text - 1, streams.err);
    std::fclose(streams.err);
    streams.err = saved;
    EXPECT_EQ(std::string(text), "error:  zipfile read error\n");
}

// The read-ahead under the block buffer: every read and move of a table of
// them, on a file of 200,000 bytes (three read-ahead runs and some), gives
// the file's bytes at that offset; moves inside what is held do not touch
// the file; and an archive attached in place of another never gets the
// other's bytes.
TEST(ReadAhead, ReadsAndMovesGiveTheFilesBytes)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>((i * 7 + i / 251) % 256);
    const std::string path = write_temp_file("read-ahead", bytes);
    std::strcpy(archive.archive_name, path.c_str());
    ASSERT_EQ(open_archive(), 0);
    struct Step {
        int64_t seek; // -1: read on from where the last step ended
        unsigned count;
    };
    const Step steps[] = {
        {0, 2048},    {-1, 2048},  {-1, 61440},    {-1, 2048}, // up to 65536 and one block on
        {-1, 3000},   {-1, 70000}, {-1, 7},     // across a held run's end, odd counts
        {2048, 2048}, {-1, 2048},  {65530, 12}, // back into what is held and across its end
        {150000, 10}, {-1, 60000}, {-1, 60000}, // a far move, then on to the end (short)
        {199990, 20}, {200000, 5}, {250000, 5}, // the end and past it
        {100, 2048},  {-1, 2048},  {131072, 4096},
    };
    int64_t at = 0;
    for (const Step &step : steps) {
        if (step.seek >= 0) {
            ASSERT_EQ(archive_seek(step.seek), step.seek);
            at = step.seek;
        }
        std::string got(step.count, '\0');
        int n = archive_read(reinterpret_cast<unsigned char *>(&got[0]), step.count);
        const int64_t expect = at >= 200000 ? 0 : std::min<int64_t>(step.count, 200000 - at);
        ASSERT_EQ(n, expect) << "at " << at;
        got.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(got,
                  bytes.substr(static_cast<std::size_t>(std::min<int64_t>(at, 200000)), got.size()))
            << "at " << at;
        at += n;
    }

    // Held: moving back and reading costs no file access.
    ASSERT_EQ(archive_seek(0), 0);
    unsigned char block[2048];
    ASSERT_EQ(archive_read(block, sizeof block), 2048);
    ASSERT_EQ(archive_read(block, sizeof block), 2048); // starts a read-ahead run
    const off_t file_at = lseek(input.archive_handle, 0, SEEK_CUR);
    ASSERT_EQ(archive_seek(3000), 3000);
    ASSERT_EQ(archive_read(block, 100), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 100), bytes.substr(3000, 100));
    EXPECT_EQ(lseek(input.archive_handle, 0, SEEK_CUR), file_at);

    // Another file under the same descriptor number and offsets.
    const std::string other_bytes(200000, 'x');
    const std::string other = write_temp_file("read-ahead-other", other_bytes);
    close_archive();
    int fd = open(other.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    attach_archive(fd);
    ASSERT_EQ(archive_seek(3000), 3000);
    ASSERT_EQ(archive_read(block, 100), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 100), std::string(100, 'x'));
    close(fd);
    attach_archive(-1);
    std::remove(path.c_str());
    std::remove(other.c_str());
}

TEST(LittleEndian, Readers)
{
    const unsigned char b[4] = {0x01, 0x82, 0x03, 0xF4};
    EXPECT_EQ(read_u16_le(b), 0x8201u);
    EXPECT_EQ(read_u32_le(b), 0xF4038201u);
}

} // namespace
