// Raw-stream input of the decompressor fuzz targets (see codec_input.h):
// writes the stream to the scratch input file, opens it as the archive,
// prepares the local header, the member record and the output stage as
// member extraction does, runs the decompressor and releases everything.
// Each input runs twice; the output's CRC-32, the status and the messages
// must be the same both times.
#include "codec_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive.h"
#include "codecs/bit_reader.h"
#include "codecs/unshrink.h"
#include "engine.h"
#include "extract/output.h"
#include "fuzz_support.h"
#include "headers.h"
#include "input.h"

struct CodecOutcome {
    int status;
    uint32_t crc;
    std::string messages;
    int64_t written;      // bytes written, or -1 in test mode
    uint64_t output_hash; // of the bytes written
};

// FNV-1a, 64 bits: a hash to tell outputs apart, not a checksum of record.
static uint64_t hash_bytes(uint64_t h, const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3u;
    return h;
}
constexpr uint64_t HASH_START = 0xCBF29CE484222325u;

static uint64_t hash_file(int fd)
{
    uint64_t h = HASH_START;
    unsigned char chunk[65536];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        h = hash_bytes(h, chunk, static_cast<std::size_t>(n));
    return h;
}

// The most output a member's compressed bytes can stand for: no method
// expands one byte into more than 8192 (a Shrink code of 9 bits for a
// string of up to 8192 bytes is the worst case), line-end conversion at most
// doubles it, and the last window flush may add up to 64 KiB.  Output beyond
// this was decoded from bits that are not in the data.
static int64_t output_bound(std::size_t stream_size)
{
    return 2 * (8192 * static_cast<int64_t>(stream_size) + 65536);
}

static CodecOutcome run_once(const uint8_t *head, unsigned method, int (*entry)())
{
    obtain_engine_buffers();
    input.archive_handle = -1;
    std::strcpy(archive.archive_name, scratch.input_path.c_str());
    if (open_archive() != 0)
        fuzz_fail("cannot open the stream file");
    input.buffer_block_offset = 0;
    input.buffer_cursor = buffers.input_buffer.get();
    input.buffer_count = 0;
    input.offset_correction = 0;

    unsigned selector = head[0];
    uint32_t uncompressed_size = read_u32_le(head + 1);
    uint32_t compressed_size = read_u32_le(head + 5);
    input.compressed_left = static_cast<int32_t>(compressed_size);

    archive.local = LocalHeader{};
    archive.local.version_needed = 20;
    archive.local.flags = ((selector & 1) ? 2u : 0u) | ((selector & 2) ? 4u : 0u);
    archive.local.method = method == 2 ? 2 + ((selector >> 4) & 3) : method;
    archive.local.compressed_size = compressed_size;
    archive.local.uncompressed_size = uncompressed_size;

    MemberInfo member{};
    member.compressed_size = compressed_size;
    member.flags.convert_text = (selector & 4) != 0;
    headers.current_member = &member;
    std::strcpy(headers.member_name, "member");

    options = EngineOptions{};
    options.test_only = (selector & 8) != 0;
    options.text_convert_level = member.flags.convert_text ? 2 : 0;

    char *text = nullptr;
    std::size_t length = 0;
    EngineStreams saved = streams;
    streams.out = std::fopen("/dev/null", "wb");
    streams.err = open_memstream(&text, &length);
    streams.in = std::fopen("/dev/null", "rb");

    // The per-member resets of member extraction.
    output.running_crc = 0xFFFFFFFFu;
    output.first_block_pending = true;
    output.pending_cr = false;
    output.disk_full_state = 0;
    output.output_count = 0;
    output.output_pointer = nullptr;
    std::string output_path = scratch.top + "/member.out";
    output.output_file = options.test_only ? -1
                                           : open(output_path.c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bits.bit_buffer = 0;
    bits.bit_count = 0;
    bits.input_exhausted = false;

    CodecOutcome outcome;
    outcome.status = entry();
    outcome.crc = output.running_crc;

    outcome.written = -1;
    outcome.output_hash = 0;
    if (output.output_file >= 0) {
        struct stat st;
        if (fstat(output.output_file, &st) == 0)
            outcome.written = st.st_size;
        close(output.output_file);
        int reading = open(output_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (reading >= 0) {
            outcome.output_hash = hash_file(reading);
            close(reading);
        }
        unlink(output_path.c_str());
    }
    output.output_file = -1;
    close_archive();
    std::fclose(streams.out);
    std::fclose(streams.in);
    std::fclose(streams.err);
    outcome.messages.assign(text, length);
    std::free(text);
    streams = saved;
    headers.current_member = nullptr;
    release_engine_buffers();
    return outcome;
}

int run_codec_input(const uint8_t *data, std::size_t size, unsigned method, int (*entry)())
{
    if (size < CODEC_HEAD_SIZE)
        return 0;
    write_input(data + CODEC_HEAD_SIZE, size - CODEC_HEAD_SIZE);
    CodecOutcome first = run_once(data, method, entry);
    CodecOutcome second = run_once(data, method, entry);
    if (first.status != second.status || first.crc != second.crc ||
        first.messages != second.messages)
        fuzz_fail("a second run of the same stream gave another result: status %d crc %08x "
                  "then status %d crc %08x\n%s\n==== then ====\n%s",
                  first.status, first.crc, second.status, second.crc, first.messages.c_str(),
                  second.messages.c_str());
    char line[160];
    std::snprintf(line, sizeof line,
                  "status %d crc %08x written %lld bytes %016llx messages %016llx", first.status,
                  first.crc, static_cast<long long>(first.written),
                  static_cast<unsigned long long>(first.output_hash),
                  static_cast<unsigned long long>(hash_bytes(
                      HASH_START, reinterpret_cast<const unsigned char *>(first.messages.data()),
                      first.messages.size())));
    fuzz_outcome = line;
    std::size_t stream_size = size - CODEC_HEAD_SIZE;
    if (first.written > output_bound(stream_size))
        fuzz_fail("%lld bytes of output from a stream of %zu bytes",
                  static_cast<long long>(first.written), stream_size);
    return 0;
}
