// Test helper: builds small archives byte by byte, for the cases that no
// archiver writes (lying sizes, odd hosts and attributes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BuiltMember {
    std::string name;
    uint32_t uncompressed_size = 0;
    uint32_t compressed_size = 0;
    unsigned host = 3; // Unix: names keep their case
    unsigned flags = 0;
    unsigned method = 0;
    uint32_t external_attributes = 0;
    std::string comment;
};

// Appends v to s least significant byte first, in 2 or 4 bytes.
void put16(std::string &s, unsigned v);
void put32(std::string &s, uint32_t v);

// An archive made of a central directory alone (at offset 0) and its end
// record: enough for listings, which never read local headers.
std::string central_only_archive(const std::vector<BuiltMember> &members,
                                 const std::string &comment = "");

// Writes bytes to a new file under the test temporary directory and returns
// its path.
std::string write_temp_file(const std::string &name, const std::string &bytes);
