// Archive listing (short and verbose) and the setup file table that the
// listing fills for the setup program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the setup program reads after a listing: every listed member's full
// name and uncompressed size, and their total.  The list ends at the first
// empty name (entries beyond the last listed member read as empty).
struct SetupFileTable {
    std::vector<std::string> member_names;
    std::vector<uint32_t> member_sizes;
    uint32_t total_size;
};
extern SetupFileTable setup_file_table;

int list_members();
int compression_ratio(uint32_t uncompressed_size, uint32_t compressed_size);
void print_member_name(const char *name);
