// Drives the decoder entries the way member extraction does: the member's
// data is read through the input layer from a file, the local header record
// is filled, and write_output_block writes into a temporary file that is
// read back afterwards.
#include "codec_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive.h"
#include "codecs/bit_reader.h"
#include "codecs/explode.h"
#include "codecs/unreduce.h"
#include "codecs/unshrink.h"
#include "extract/output.h"
#include "headers.h"
#include "input.h"

// The runtime of Windows opens descriptors in text mode unless told
// otherwise; member data must pass unchanged.
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace
{

// Owns a temporary file for the length of a scope: the destructor closes the descriptor unless fd
// is negative, and removes the file in either case.
struct TempFile {
    std::string path;
    int fd = -1;
    TempFile()
    {
        char name[] = "/tmp/kex-codec-XXXXXX";
        fd = mkstemp(name);
        // Copied only now, because mkstemp writes the final name over the X's.
        path = name;
#ifdef _WIN32
        if (fd >= 0)
            _setmode(fd, O_BINARY);
#endif
    }
    ~TempFile()
    {
        if (fd >= 0)
            close(fd);
        unlink(path.c_str());
    }
};

Bytes read_fd(int fd)
{
    Bytes out;
    // The decoder's writes through this same descriptor left its offset at the end of the output.
    lseek(fd, 0, SEEK_SET);
    unsigned char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Lives outside prepare() because headers.current_member still points at it while the decoder
// runs.
MemberInfo member;

// Puts the engine in the state extract_member leaves it in before calling a
// decoder, with the archive open on fd and positioned at data_offset.
void prepare(int archive_fd, uint32_t data_offset, int output_fd, const CodecCase &c)
{
    buffers.input_buffer.reset(new unsigned char[INPUT_BUFFER_SIZE]);
    buffers.output_buffer.reset(new unsigned char[OUTPUT_BUFFER_SIZE]);
    attach_archive(archive_fd);
    input.offset_correction = 0;
    // These three lines come before seek_archive, so that no block buffered from an earlier case's
    // file is taken for this one's.
    input.buffer_block_offset = -1; // nothing buffered yet
    input.buffer_cursor = buffers.input_buffer.get();
    input.buffer_count = 0;
    std::snprintf(archive.archive_name, sizeof archive.archive_name, "%s", "test.zip");
    seek_archive(static_cast<int32_t>(data_offset));
    // A negative compressed_size means the length of data; another value lets a case declare more
    // or less than it supplies.
    input.compressed_left = static_cast<int32_t>(
        c.compressed_size >= 0 ? c.compressed_size : static_cast<int64_t>(c.data.size()));

    archive.local = LocalHeader{};
    archive.local.method = c.method;
    archive.local.flags = c.flags;
    archive.local.compressed_size = static_cast<uint32_t>(input.compressed_left);
    archive.local.uncompressed_size = c.uncompressed_size;
    member = MemberInfo{};
    member.flags.convert_text = c.convert_text;
    headers.current_member = &member;
    std::snprintf(headers.member_name, sizeof headers.member_name, "%s", "member");

    options = EngineOptions{};
    output.output_file = output_fd;
    // The CRC starts from all ones; run_prepared inverts the result to finish it.
    output.running_crc = 0xFFFFFFFFu;
    output.disk_full_state = 0;
    output.first_block_pending = true;
    output.pending_cr = false;
    // Drops bits that an earlier decoder read but did not use.
    bits = BitReader{0, 0, false};
    // What an earlier member left in the window must never show through.
    std::memset(output.history_window, 0xA5, sizeof output.history_window);
}

// Expects prepare() to have run with the same case. The Reduce decoder returns no status, so
// r.status keeps its initial value for methods 2 to 5; a method without a decoder here gives -1
// and leaves the output empty.
CodecResult run_prepared(const CodecCase &c, int output_fd)
{
    CodecResult r;
    switch (c.method) {
    case 1:
        r.status = unshrink_member();
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        unreduce_member();
        break;
    case 6:
        r.status = explode_member();
        break;
    default:
        r.status = -1;
    }
    r.crc = ~output.running_crc;
    r.compressed_left = input.compressed_left;
    r.out = read_fd(output_fd);
    output.conversion_buffer.reset();
    return r;
}

} // namespace

// Conditioned like the CRC in run_prepared, so the result compares directly with CodecResult's
// crc.
uint32_t crc32_of(const Bytes &data)
{
    return ~update_crc32(0xFFFFFFFFu, data.data(), data.size());
}

// The temporary archive holds nothing but the compressed bytes, hence the data offset of 0;
// method, flags and sizes come from the case instead of from headers.
CodecResult run_codec(const CodecCase &c)
{
    TempFile in, out;
    if (!c.data.empty() && write(in.fd, c.data.data(), c.data.size()) < 0)
        std::abort();
    // Closed before it is opened again: the Windows runtime's mkstemp denies
    // a second open while the first is held.
    close(in.fd);
    // Keeps the destructor from closing this number again, which the open below may have been
    // given anew.
    in.fd = -1;
    int fd = open(in.path.c_str(), O_RDONLY | O_BINARY);
    prepare(fd, 0, out.fd, c);
    CodecResult r = run_prepared(c, out.fd);
    close(fd);
    // The engine's state outlives this call and must not go on naming a closed descriptor.
    input.archive_handle = -1;
    return r;
}

// Decodes a member in place from an archive on disk. The case's data stays empty, so the size
// comes from the directory entry that list_members read.
CodecResult run_member(const std::string &path, const ArchiveMember &m)
{
    TempFile out;
    CodecCase c;
    c.method = m.method;
    c.flags = m.flags;
    c.uncompressed_size = m.uncompressed_size;
    c.compressed_size = m.compressed_size;
    int fd = open(path.c_str(), O_RDONLY | O_BINARY);
    prepare(fd, m.data_offset, out.fd, c);
    CodecResult r = run_prepared(c, out.fd);
    close(fd);
    input.archive_handle = -1;
    return r;
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes read_file(const std::string &path)
{
    Bytes data;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return data;
}

// Reads low byte first without a range check: the caller must make sure that at + 1 is inside b.
static unsigned u16(const Bytes &b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8);
}
static uint32_t u32(const Bytes &b, std::size_t at)
{
    return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}

std::vector<ArchiveMember> list_members(const std::string &path)
{
    std::vector<ArchiveMember> members;
    Bytes z = read_file(path);
    if (z.size() < 22)
        return members;
    // The end record takes at least 22 bytes, so the backward search starts at the last place
    // where one fits; an archive comment puts it earlier.
    std::size_t end = z.size() - 22;
    while (end > 0 && u32(z, end) != 0x06054b50u)
        --end;
    unsigned entries = u16(z, end + 10);
    std::size_t at = u32(z, end + 16);
    // The 46 bytes are the fixed part of a central entry; the walk stops early where that part
    // would not fit or the signature differs.
    for (unsigned i = 0; i < entries && at + 46 <= z.size() && u32(z, at) == 0x02014b50u; ++i) {
        ArchiveMember m;
        m.flags = u16(z, at + 8);
        m.method = u16(z, at + 10);
        m.crc = u32(z, at + 16);
        m.compressed_size = u32(z, at + 20);
        m.uncompressed_size = u32(z, at + 24);
        unsigned name_length = u16(z, at + 28);
        unsigned extra_length = u16(z, at + 30);
        unsigned comment_length = u16(z, at + 32);
        uint32_t local = u32(z, at + 42);
        m.name.assign(reinterpret_cast<const char *>(&z[at + 46]), name_length);
        // Uses the name and extra lengths of the local header, as its extra field may differ in
        // length from the central one. With the header at 0, a name of 6 bytes and no extra field,
        // the data starts at 36.
        m.data_offset = local + 30 + u16(z, local + 26) + u16(z, local + 28);
        members.push_back(m);
        at += 46 + name_length + extra_length + comment_length;
    }
    return members;
}

// The same n and seed give the same bytes on each run, so a failing case can be repeated.
Bytes pseudo_random(std::size_t n, uint32_t seed)
{
    Bytes out(n);
    // Seed 0 starts from 1; the shifts and xors below would never leave a state of 0.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    return out;
}
