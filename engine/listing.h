// Archive listing (short and verbose) and the setup file table that the
// listing fills for the setup program.
//
// Owns SetupFileTable and ListingState.  list_members() is called by the
// archive loop; compression_ratio() and print_member_name() by the report
// mode too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the setup program reads after a listing: every listed member's full
// name and uncompressed size, and their total.  The list ends at the first
// empty name (entries beyond the last listed member read as empty).  The
// engine never clears it: a second listing overwrites the slots from the
// first on and leaves those of a longer earlier listing behind them.
struct SetupFileTable {
    std::vector<std::string> member_names;
    std::vector<uint32_t> member_sizes;
    uint32_t total_size;
};
extern SetupFileTable setup_file_table;

// Text buffers of the method column: "Defl:#" keeps the option letter of
// the last Deflate member listed; method_text holds "Unk:%03d" texts.
struct ListingState {
    char deflate_text[7];
    char method_text[16];
};
extern ListingState listing;

int list_members();
int compression_ratio(uint64_t uncompressed_size, uint64_t compressed_size);
// The compressed size a listing shows: without the 12-byte header of a
// traditionally encrypted member.  A 32-bit size wraps as it always did.
inline uint64_t shown_compressed(uint64_t compressed_size, bool encrypted)
{
    if (!encrypted)
        return compressed_size;
    if (compressed_size <= UINT32_MAX)
        return static_cast<uint32_t>(compressed_size - 12u);
    return compressed_size - 12u;
}
// A size or count as "%*lu" would print it, for any 64-bit value (the
// runtime's printf may lack the long long conversion); the text lives
// until the next call but seven.
const char *size_text(uint64_t value);
// The same in upper-case hexadecimal, at least eight digits.
const char *hex_text(uint64_t value);
void print_member_name(const char *name);

// Number of entries of the setup file table by its reading rule: the slots
// before the first empty name.
std::size_t setup_file_count();
