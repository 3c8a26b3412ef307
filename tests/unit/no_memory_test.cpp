// Memory that runs out: the engine's messages and statuses when one of the
// buffers or tables it obtains cannot be had.  The engine obtains every one
// of them with the nothrow array form of operator new; this test program
// replaces that form with one that refuses the sizes a case names while the
// case runs.  The shipped programs keep the standard library's allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "engine.h"
#include "engine_run.h"
#include "extract/output.h"
#include "temp_tree.h"
#include "zip_builder.h"

namespace
{
// While set, the allocations whose sizes it accepts fail.
bool (*refuse)(std::size_t size) = nullptr;
} // namespace

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (refuse != nullptr && refuse(size))
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace
{

struct Member {
    unsigned method;
    unsigned flags;
    std::string data;
    uint32_t size;
    uint32_t crc;
    unsigned central_extra_length;
};

// One member named a.txt with its local header, central header and end
// record; only the central header has an extra field (of zero bytes) when
// central_extra_length is not 0.
std::string one_member_archive(const Member &m)
{
    const auto fields = [&m](std::string &s) {
        put16(s, m.flags);
        put16(s, m.method);
        put16(s, 0x6000);
        put16(s, 0x2C61);
        put32(s, m.crc);
        put32(s, static_cast<uint32_t>(m.data.size()));
        put32(s, m.size);
        put16(s, 5);
    };
    std::string local = "PK\x03\x04";
    put16(local, 20);
    fields(local);
    put16(local, 0);
    local += "a.txt" + m.data;

    std::string central = "PK\x01\x02";
    put16(central, 20 | 3 << 8);
    put16(central, 20);
    fields(central);
    put16(central, m.central_extra_length);
    for (int i = 0; i < 3; ++i)
        put16(central, 0);
    put32(central, 0);
    put32(central, 0);
    central += "a.txt" + std::string(m.central_extra_length, '\0');

    std::string end = "PK\x05\x06";
    put32(end, 0);
    put16(end, 1);
    put16(end, 1);
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(local.size()));
    put16(end, 0);
    return local + central + end;
}

bool output_buffer_size(std::size_t size)
{
    return size == OUTPUT_BUFFER_SIZE;
}
bool extra_field_size(std::size_t size)
{
    return size == 1000;
}
bool conversion_buffer_size(std::size_t size)
{
    return size == CONVERSION_BUFFER_SIZE;
}
// Everything once the engine's two buffers are obtained.
bool beyond_the_buffers(std::size_t size)
{
    return size != INPUT_BUFFER_SIZE && size != OUTPUT_BUFFER_SIZE;
}

// "hello\n" deflated with fixed codes (Python's zlib), and its CRC-32.
const std::string DEFLATED("\xcb\x48\xcd\xc9\xc9\xe7\x02\x00", 8);
const uint32_t HELLO_CRC = 0x363A3020u;
// The length and distance trees of an imploded member: 64 codes of 6 bits
// each, given as four runs of 16.
const std::string IMPLODE_TREES("\x03\xf5\xf5\xf5\xf5\x03\xf5\xf5\xf5\xf5", 10);

TEST(NoMemory, EachShortageHasItsMessageAndStatus)
{
    const Member stored{0, 0, "hello\n", 6, HELLO_CRC, 1000};
    const Member deflated{8, 0, DEFLATED, 6, HELLO_CRC, 0};
    const Member imploded{6, 0, IMPLODE_TREES, 6, HELLO_CRC, 0};
    const Member shrunk{1, 0, std::string("\0\0", 2), 6, HELLO_CRC, 0};
    const struct {
        const char *label;
        Member member;
        const char *options;
        bool (*refused)(std::size_t);
        const char *err;
        int status;
    } cases[] = {
        {"engine buffers", stored, "-t", output_buffer_size,
         "error:  can't allocate kextra buffers\n", ST_MEM},
        {"extra field", stored, "-t", extra_field_size,
         "warning:  extra field too long (1000).  Ignoring...\n", ST_OK},
        {"inflate", deflated, "-t", beyond_the_buffers,
         "\n  error:  not enough memory for inflate operation\n"
         "\n1 archive had fatal errors.\n",
         ST_DECOMP_MEM},
        {"inflate, quiet", deflated, "-tq", beyond_the_buffers,
         "  error:  not enough memory to inflate a.txt\n\n1 archive had fatal errors.\n",
         ST_DECOMP_MEM},
        {"explode", imploded, "-t", beyond_the_buffers,
         "\n  error:  not enough memory for explode operation\n"
         "\n1 archive had fatal errors.\n",
         ST_DECOMP_MEM},
        {"explode, quiet", imploded, "-tq", beyond_the_buffers,
         "  error:  not enough memory to explode a.txt\n\n1 archive had fatal errors.\n",
         ST_DECOMP_MEM},
        {"unshrink", shrunk, "-taa", conversion_buffer_size,
         "\n  error:  not enough memory for unshrink operation\n"
         "\n1 archive had fatal errors.\n",
         ST_DECOMP_MEM},
        {"unshrink, quiet", shrunk, "-taaq", conversion_buffer_size,
         "  error:  not enough memory to unshrink a.txt\n\n1 archive had fatal errors.\n",
         ST_DECOMP_MEM},
    };
    const std::string dir = make_temp_dir("kex-no-memory-");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/a.zip";
    for (const auto &c : cases) {
        const std::string bytes = one_member_archive(c.member);
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        refuse = c.refused;
        const EngineRun run = run_engine({"kextra", c.options, path});
        refuse = nullptr;
        EXPECT_EQ(run.err, c.err) << c.label << "\n" << run.out;
        EXPECT_EQ(run.status, c.status) << c.label;
    }
    remove_tree(dir);
}

} // namespace
