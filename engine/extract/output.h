// Member extraction and the output stage: opening the output, dispatching
// to the decompressor of the member's method, the CRC-32 of every output
// block, line-end conversion of text members, writing, and the write-error
// question.
//
// Owns OutputState.  write_output_block() is the single path by which
// decompressed bytes leave the engine.
#pragma once

#include <cstdint>
#include <memory>

#include "../engine.h"
#include "../platform/platform.h"
#include "crc32.h"

constexpr std::size_t HISTORY_WINDOW_SIZE = 32768;
constexpr std::size_t CONVERSION_BUFFER_SIZE = 131072;

// The window's bytes, zero at start, apart from OutputState: the state has
// fields that start nonzero, and the window inside it would then take
// 32 KiB of the program file instead of zero-filled memory.
extern unsigned char history_storage[HISTORY_WINDOW_SIZE];

struct OutputState {
    unsigned char (&history_window)[HISTORY_WINDOW_SIZE]; // history_storage
    std::unique_ptr<unsigned char[]> conversion_buffer;
    uint32_t output_count;
    unsigned char *output_pointer;
    uint32_t running_crc;
    // While extract_member runs: the member's uncompressed size from its
    // headers, beyond which nothing is written; no limit otherwise (the
    // decompressors' own tests write through the output stage directly).
    uint64_t output_limit;
    uint64_t produced_size; // bytes the member's data has produced so far
    int disk_full_state;
    bool first_block_pending;
    bool pending_cr;
    int output_file; // descriptor of the member's output
    // The identity of the file open_output_file opened, for the driver's
    // record of the files a run wrote.
    bool output_identity_known;
    FileIdentity output_identity;
    bool crc_unused; // the member stores no CRC-32 (AE-2): none is computed
    // Where the member hook would have the output file instead (null: no
    // such place): open_output_file creates it there when nothing stands
    // there yet, and the member's name becomes that path.
    const char *preferred_path;
};
extern OutputState output;

int extract_member();
int write_output_block(const unsigned char *data, uint32_t count, int from_output_buffer);
int write_error_prompt();
// 0, 1 when the file cannot be created, 2 when its path passes through a link.
int open_output_file();
