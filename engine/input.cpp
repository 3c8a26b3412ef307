// Archive input layer.  All reading of the archive goes through the block
// buffer held in the data bytes of buffers.input_buffer: blocks start at file
// offsets that are multiples of 2048, so moves inside the buffered block cost
// no file access.  Owns InputState; called by every reading unit.
#include "input.h"

#include <cstdint>
#include <cstring>

#include "archive.h"
#include "extract/decrypt.h"
#include "platform/platform.h"

InputState input = {-1, 0, nullptr, 0, 0, 0, 0};

void set_compressed_size(int64_t count)
{
    input.compressed_left =
        count > COMPRESSED_CHUNK ? COMPRESSED_CHUNK : static_cast<int32_t>(count);
    input.compressed_reserve = count - input.compressed_left;
}

int compressed_end_byte()
{
    if (input.compressed_reserve > 0) {
        const int32_t take = input.compressed_reserve > COMPRESSED_CHUNK
                                 ? COMPRESSED_CHUNK
                                 : static_cast<int32_t>(input.compressed_reserve);
        input.compressed_left += take;
        input.compressed_reserve -= take;
        return read_next_byte();
    }
    // Past the end compressed_left keeps counting down (explode reads how
    // far), stopping at the bottom of its range.
    if (input.compressed_left > INT32_MIN)
        --input.compressed_left;
    return -1;
}

// Read-ahead under the block buffer.  A run of blocks read one after the
// other (a member's data, a central directory) would cost a system call
// per 2048 bytes; once a read continues where the previous one ended, the
// file is read READ_AHEAD_SIZE bytes at a time into read_ahead_bytes and
// the blocks are copied from there.  A read elsewhere (the backward search
// for the end record, the first block at a member) reads just what it
// asks for, as does every read after a failed one.  Moves inside what is
// held cost no file access.
constexpr unsigned READ_AHEAD_SIZE = 64 * 1024;
static_assert(READ_AHEAD_SIZE % INPUT_DATA_SIZE == 0, "whole blocks");
static unsigned char read_ahead_bytes[READ_AHEAD_SIZE];

struct ReadAhead {
    int64_t position;      // file offset of the next byte handed out
    int64_t file_position; // the descriptor's own offset, or -1 if unknown
    int64_t held_start;    // file offset of read_ahead_bytes[0]
    int32_t held_count;    // bytes held from there
    int64_t previous_end;  // where the previous read ended, or -1
};
static ReadAhead read_ahead = {};

void attach_archive(int handle)
{
    input.archive_handle = handle;
    read_ahead = ReadAhead{};
}

static bool held(int64_t offset)
{
    return offset >= read_ahead.held_start &&
           offset - read_ahead.held_start < read_ahead.held_count;
}

int64_t archive_seek(int64_t offset)
{
    if (held(offset)) {
        read_ahead.position = offset;
        return offset;
    }
    int64_t position = platform_seek(input.archive_handle, offset);
    read_ahead.file_position = position;
    if (position >= 0)
        read_ahead.position = position;
    return position;
}

int archive_read(unsigned char *destination, unsigned count)
{
    ReadAhead &r = read_ahead;
    unsigned done = 0;
    // After a failure the descriptor's offset is unknown and the next read
    // is no continuation.
    auto failed = [&]() {
        r.file_position = -1;
        r.previous_end = -1;
        return done > 0 ? static_cast<int>(done) : -1;
    };
    while (done < count) {
        if (held(r.position)) {
            const int64_t available = r.held_start + r.held_count - r.position;
            const unsigned take = available < static_cast<int64_t>(count - done)
                                      ? static_cast<unsigned>(available)
                                      : count - done;
            std::memcpy(destination + done, read_ahead_bytes + (r.position - r.held_start), take);
            r.position += take;
            done += take;
            continue;
        }
        if (r.file_position != r.position) {
            r.file_position = platform_seek(input.archive_handle, r.position);
            if (r.file_position != r.position)
                return failed();
        }
        if (r.position != r.previous_end && done == 0) {
            // Not a continuation: the bytes asked for, straight in.
            int got = platform_read(input.archive_handle, destination + done, count - done);
            if (got < 0)
                return failed();
            r.file_position += got;
            r.position += got;
            done += static_cast<unsigned>(got);
            break;
        }
        int got = platform_read(input.archive_handle, read_ahead_bytes, READ_AHEAD_SIZE);
        if (got < 0)
            return failed();
        r.file_position += got;
        r.held_start = r.position;
        r.held_count = got;
        if (got == 0)
            break;
    }
    r.previous_end = r.position;
    return static_cast<int>(done);
}

const char *const transfer_hint =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled kextra properly)\n";

static unsigned char *data_bytes()
{
    return buffers.input_buffer.get();
}

int open_archive()
{
    attach_archive(platform_open_read(archive.archive_name));
    if (input.archive_handle < 0) {
        err_printf("error:  can't open zipfile [ %s ]\n", archive.archive_name);
        return 1;
    }
    return 0;
}

void close_archive()
{
    if (input.archive_handle >= 0)
        platform_close(input.archive_handle);
    attach_archive(-1);
}

int read_block(unsigned char *destination, uint32_t count)
{
    if (count == 0)
        return 0;
    uint32_t wanted = count;
    while (wanted > 0) {
        // A count below 0 (left by a read_next_byte that met the end of the
        // file, or by a failed read) holds no bytes either.
        if (input.buffer_count <= 0) {
            int got = archive_read(data_bytes(), INPUT_DATA_SIZE);
            if (got == 0)
                return static_cast<int>(count - wanted);
            if (got < 0) {
                err_printf("error:  zipfile read error\n");
                return -1;
            }
            input.buffer_block_offset += static_cast<int64_t>(INPUT_DATA_SIZE);
            input.buffer_cursor = data_bytes();
            input.buffer_count = got;
            decrypt_input_block(data_bytes(), got);
        }
        uint32_t take = wanted < static_cast<uint32_t>(input.buffer_count)
                            ? wanted
                            : static_cast<uint32_t>(input.buffer_count);
        for (uint32_t i = 0; i < take; ++i)
            destination[i] = input.buffer_cursor[i];
        input.buffer_cursor += take;
        destination += take;
        input.buffer_count -= static_cast<int32_t>(take);
        wanted -= take;
    }
    return static_cast<int>(count);
}

int fill_input_buffer()
{
    int got = archive_read(data_bytes(), INPUT_DATA_SIZE);
    if (got <= 0) {
        input.buffer_count = got;
        return -1;
    }
    input.buffer_block_offset += static_cast<int64_t>(INPUT_DATA_SIZE);
    decrypt_input_block(data_bytes(), got);
    input.buffer_cursor = data_bytes() + 1;
    input.buffer_count = got - 1;
    return data_bytes()[0];
}

int seek_archive(int64_t offset)
{
    // Offsets come from the archive's headers: a sum past the 64-bit range
    // wraps (to a place before the start, or past the end of any file).
    const int64_t target = static_cast<int64_t>(static_cast<uint64_t>(offset) +
                                                static_cast<uint64_t>(input.offset_correction));
    if (target < 0) {
        err_printf("error [%s]:  attempt to seek before beginning of zipfile\n%s",
                   archive.archive_name, transfer_hint);
        return ST_BADERR;
    }
    static_assert((INPUT_DATA_SIZE & (INPUT_DATA_SIZE - 1)) == 0, "blocks of a power of 2");
    const int32_t r = static_cast<int32_t>(target & static_cast<int64_t>(INPUT_DATA_SIZE - 1));
    int64_t block_start = target - r;
    if (block_start == input.buffer_block_offset) {
        input.buffer_count += static_cast<int32_t>(input.buffer_cursor - data_bytes()) - r;
        input.buffer_cursor = data_bytes() + r;
        if (input.buffer_count < 0)
            input.buffer_count = 0;
        return ST_OK;
    }
    int64_t position = archive_seek(block_start);
    int got = position < 0 ? -1 : archive_read(data_bytes(), INPUT_DATA_SIZE);
    if (got <= 0) {
        // Nothing is buffered now: the next read meets the end of the file
        // (or fails) instead of handing out bytes of the old block.
        input.buffer_block_offset = position < 0 ? -1 : position;
        input.buffer_cursor = data_bytes();
        input.buffer_count = 0;
        return ST_EARLY_EOF;
    }
    input.buffer_block_offset = position;
    input.buffer_cursor = data_bytes() + r;
    input.buffer_count = got - r;
    if (input.buffer_count < 0)
        input.buffer_count = 0;
    return ST_OK;
}
