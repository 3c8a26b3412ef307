// Builds central-directory-only archives for the unit tests.
#include "zip_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// Keeps only the low 16 bits of v, so 0x7000 is appended as 00 70 and a length of 65537 would be
// recorded as 1.
void put16(std::string &s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void put32(std::string &s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

std::string central_only_archive(const std::vector<BuiltMember> &members,
                                 const std::string &comment)
{
    std::string central;
    for (const BuiltMember &m : members) {
        central += std::string("PK\x01\x02", 4);
        // Two 16-bit fields byte by byte: version made by, with the host in its high byte, then
        // version needed.
        central += static_cast<char>(20);
        central += static_cast<char>(m.host);
        central += static_cast<char>(20);
        central += static_cast<char>(0);
        put16(central, m.flags);
        put16(central, m.method);
        put16(central, 0x7000);                      // 14:00
        // DOS dates count years from 1980 in the bits from 9 up, with the month from bit 5: 0x2C61
        // here.
        put16(central, (22u << 9) | (3u << 5) | 1u); // 1 March 2002
        put32(central, 0x12345678);
        // Taken as given, since no data is stored to measure; this lets a test state sizes that
        // are untrue.
        put32(central, m.compressed_size);
        put32(central, m.uncompressed_size);
        // Readers step to the next entry by these lengths, so they must match the name and comment
        // appended below.
        put16(central, static_cast<unsigned>(m.name.size()));
        put16(central, 0);
        put16(central, static_cast<unsigned>(m.comment.size()));
        put16(central, 0);
        put16(central, 0);
        put32(central, m.external_attributes);
        put32(central, 0);
        central += m.name;
        central += m.comment;
    }
    std::string archive = central;
    archive += std::string("PK\x05\x06", 4);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<unsigned>(members.size()));
    put16(archive, static_cast<unsigned>(members.size()));
    // The directory starts at offset 0, so its size is also where the end record begins.
    put32(archive, static_cast<uint32_t>(central.size()));
    put32(archive, 0);
    put16(archive, static_cast<unsigned>(comment.size()));
    archive += comment;
    return archive;
}

std::string write_temp_file(const std::string &name, const std::string &bytes)
{
    const char *dir = std::getenv("TMPDIR");
    // The process id keeps test processes running at once apart; reusing a name within one process
    // overwrites the earlier file.
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kex-unit-" +
                       std::to_string(getpid()) + "-" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
