// Archive input layer.  All reading of the archive goes through the block
// buffer held in the data bytes of buffers.input_buffer: blocks start at file
// offsets that are multiples of 2048, so moves inside the buffered block cost
// no file access.  Owns InputState; called by every reading unit.
#include "input.h"

#include <cstdint>

#include "archive.h"
#include "platform/platform.h"

InputState input = {-1, 0, nullptr, 0, 0, 0};

const char *const transfer_hint =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled kextra properly)\n";

static unsigned char *data_bytes() { return buffers.input_buffer.get(); }

int open_archive()
{
    input.archive_handle = platform_open_read(archive.archive_name);
    if (input.archive_handle < 0) {
        err_printf("error:  can't open zipfile [ %s ]\n", archive.archive_name);
        return 1;
    }
    return 0;
}

void close_archive()
{
    if (input.archive_handle >= 0) platform_close(input.archive_handle);
    input.archive_handle = -1;
}

int read_block(unsigned char *destination, uint32_t count)
{
    if (count == 0) return 0;
    uint32_t wanted = count;
    while (wanted > 0) {
        // A count below 0 (left by a read_next_byte that met the end of the
        // file, or by a failed read) holds no bytes either.
        if (input.buffer_count <= 0) {
            int got = platform_read(input.archive_handle, data_bytes(), INPUT_DATA_SIZE);
            if (got == 0) return static_cast<int>(count - wanted);
            if (got < 0) {
                err_printf("error:  zipfile read error\n");
                return -1;
            }
            input.buffer_block_offset += static_cast<int32_t>(INPUT_DATA_SIZE);
            input.buffer_cursor = data_bytes();
            input.buffer_count = got;
        }
        uint32_t take = wanted < static_cast<uint32_t>(input.buffer_count)
                            ? wanted
                            : static_cast<uint32_t>(input.buffer_count);
        for (uint32_t i = 0; i < take; ++i) destination[i] = input.buffer_cursor[i];
        input.buffer_cursor += take;
        destination += take;
        input.buffer_count -= static_cast<int32_t>(take);
        wanted -= take;
    }
    return static_cast<int>(count);
}

int fill_input_buffer()
{
    int got = platform_read(input.archive_handle, data_bytes(), INPUT_DATA_SIZE);
    if (got <= 0) {
        input.buffer_count = got;
        return -1;
    }
    input.buffer_block_offset += static_cast<int32_t>(INPUT_DATA_SIZE);
    input.buffer_cursor = data_bytes() + 1;
    input.buffer_count = got - 1;
    return data_bytes()[0];
}

int seek_archive(int32_t offset)
{
    int64_t target = static_cast<int64_t>(offset) + input.offset_correction;
    if (target < 0) {
        err_printf("error [%s]:  attempt to seek before beginning of zipfile\n%s",
                   archive.archive_name, transfer_hint);
        return ST_BADERR;
    }
    int32_t r = static_cast<int32_t>(target % static_cast<int64_t>(INPUT_DATA_SIZE));
    int64_t block_start = target - r;
    if (block_start == input.buffer_block_offset) {
        input.buffer_count += static_cast<int32_t>(input.buffer_cursor - data_bytes()) - r;
        input.buffer_cursor = data_bytes() + r;
        if (input.buffer_count < 0) input.buffer_count = 0;
        return ST_OK;
    }
    // File offsets are 32-bit: a target beyond them lies past the end of any
    // archive the engine reads.
    int64_t position = block_start <= INT32_MAX ? platform_seek(input.archive_handle, block_start) : -1;
    int got = position < 0 ? -1 : platform_read(input.archive_handle, data_bytes(), INPUT_DATA_SIZE);
    if (got <= 0) {
        // Nothing is buffered now: the next read meets the end of the file
        // (or fails) instead of handing out bytes of the old block.
        input.buffer_block_offset = position < 0 ? -1 : static_cast<int32_t>(position);
        input.buffer_cursor = data_bytes();
        input.buffer_count = 0;
        return ST_EARLY_EOF;
    }
    input.buffer_block_offset = static_cast<int32_t>(position);
    input.buffer_cursor = data_bytes() + r;
    input.buffer_count = got - r;
    if (input.buffer_count < 0) input.buffer_count = 0;
    return ST_OK;
}
