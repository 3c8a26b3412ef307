// Test helpers for the decompressors: run one decoder entry directly on
// compressed bytes (through the real input layer and output stage), pack
// bit streams LSB first, and read members of real archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoders.h"

using Bytes = std::vector<unsigned char>;

struct CodecCase {
    unsigned method = 0;
    unsigned flags = 0; // general purpose bit flag
    Bytes data;         // what the archive holds for the member
    uint32_t uncompressed_size = 0;
    int64_t compressed_size = -1; // -1: data.size()
    bool convert_text = false;
};

struct CodecResult {
    int status = 0;   // the entry's own result (0 for unreduce)
    Bytes out;        // bytes written by write_output_block
    uint32_t crc = 0; // CRC-32 of the decoded bytes
    int32_t compressed_left = 0;
};

// Runs the decoder of c.method (1 unshrink, 2-5 unreduce, 6 explode).
CodecResult run_codec(const CodecCase &c);

uint32_t crc32_of(const Bytes &data);

// LSB-first bit packing, as the three formats store their fields.
class BitWriter : public kexenc::BitSink
{
  public:
    void put_byte(unsigned char b) { put(b, 8); }
};

// One member of an archive, read with this helper's own small parser.
struct ArchiveMember {
    std::string name;
    unsigned method;
    unsigned flags;
    uint32_t crc;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint32_t data_offset;
};

std::vector<ArchiveMember> list_members(const std::string &path);
Bytes read_file(const std::string &path);

// Decodes one member of an archive in place (no copy of its data).
CodecResult run_member(const std::string &path, const ArchiveMember &m);

// A deterministic pseudo-random byte sequence.
Bytes pseudo_random(std::size_t n, uint32_t seed);
