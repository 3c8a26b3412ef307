// Archive input layer: one open archive, read through a 2048-byte block
// buffer (the data bytes of buffers.input_buffer) with exact reads, single
// bytes of a member's compressed data, and moves to recorded offsets.
//
// Owns InputState.  Every unit that reads the archive calls it.
#pragma once

#include <cstdint>

#include "engine.h"

struct InputState {
    int archive_handle;           // descriptor of the open archive, or -1
    int64_t buffer_block_offset;  // file offset of the block in the buffer
    unsigned char *buffer_cursor; // next unread byte of the data bytes
    int32_t buffer_count;         // unread bytes from the cursor on
    int64_t offset_correction;    // added to every recorded offset
    int32_t compressed_left;      // member bytes read_next_byte may hand out now
    // The member's bytes beyond compressed_left.  A compressed size past
    // COMPRESSED_CHUNK is handed to compressed_left a chunk at a time (by
    // read_next_byte once compressed_left is used up), so that the decoders
    // count their input in 32 bits whatever the size.
    int64_t compressed_reserve;
};
extern InputState input;

// Appended to several messages about damaged archives.
extern const char *const transfer_hint;

int open_archive();
void close_archive();
// Takes handle as the open archive, as open_archive does with the file it
// opens: nothing read from an earlier archive stays held.
void attach_archive(int handle);
// The archive's bytes at a file offset, below the block buffer: archive_seek
// moves to offset (the offset, or -1 when the file cannot move there) and
// archive_read reads up to count bytes from there on (the count read, short
// only at the end of the file, or -1 when the file cannot be read).  Reads
// that continue each other are served from a read-ahead.
int64_t archive_seek(int64_t offset);
int archive_read(unsigned char *destination, unsigned count);
int read_block(unsigned char *destination, uint32_t count);
int fill_input_buffer();
int seek_archive(int64_t offset);

constexpr int32_t COMPRESSED_CHUNK = int32_t{1} << 30;
// Starts a member's compressed data of count bytes.
void set_compressed_size(int64_t count);
// The member's compressed bytes not yet handed out (below 0 past the end,
// as compressed_left counts there).
inline int64_t compressed_remaining()
{
    return input.compressed_left + input.compressed_reserve;
}
// read_next_byte once compressed_left is used up: the next chunk's first
// byte, or -1 at the end of the member's data.
int compressed_end_byte();

// The smaller of buffer_count and compressed_left: the member's compressed
// bytes held in the block buffer from the cursor on, when positive.
inline int32_t input_available()
{
    return input.buffer_count < input.compressed_left ? input.buffer_count : input.compressed_left;
}

// Next compressed byte of the current member, or -1 when its compressed
// bytes are used up (no byte is then consumed) or the archive ends.
inline int read_next_byte()
{
    if (input.compressed_left <= 0)
        return compressed_end_byte();
    --input.compressed_left;
    if (--input.buffer_count < 0)
        return fill_input_buffer();
    return *input.buffer_cursor++;
}

inline unsigned read_u16_le(const unsigned char *p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

inline uint32_t read_u32_le(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t read_u64_le(const unsigned char *p)
{
    return static_cast<uint64_t>(read_u32_le(p)) |
           (static_cast<uint64_t>(read_u32_le(p + 4)) << 32);
}
