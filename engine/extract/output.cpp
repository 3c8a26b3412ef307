// Output stage and member extraction.  write_output_block() keeps the
// member's running CRC-32, converts line ends of text members into a second
// buffer (never in place: a converted block is at most twice its input) and
// writes each block with one low-level write.  Owns OutputState.
#include "output.h"

#include "../headers.h"
#include "../platform/platform.h"
#include "driver.h"

OutputState output;

// The reflected CRC-32 of the ZIP format (polynomial EDB88320): entry n is
// the register after shifting byte n into a zero register.
static constexpr uint32_t crc_entry(uint32_t n)
{
    for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
    return n;
}

struct CrcTables {
    uint32_t t[8][256];
};

static constexpr CrcTables make_crc_tables()
{
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) tables.t[0][n] = crc_entry(n);
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables.t[k][n] = tables.t[0][tables.t[k - 1][n] & 0xFF] ^ (tables.t[k - 1][n] >> 8);
    return tables;
}

// Slicing-by-8 tables: t[k][n] is the register after byte n followed by k
// zero bytes.  t[0] is the ordinary table.
static constexpr CrcTables crc_tables = make_crc_tables();
static_assert(crc_entry(1) == 0x77073096u, "CRC-32 table entry 1");

const uint32_t (&crc32_table)[256] = crc_tables.t[0];

uint32_t update_crc32(uint32_t crc, const unsigned char *data, std::size_t count)
{
    const auto &t = crc_tables.t;
    // Eight bytes at a time: the register is folded into the first four
    // bytes and all eight are looked up in parallel tables.
    while (count >= 8) {
        uint32_t lo = crc ^ (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                             (static_cast<uint32_t>(data[2]) << 16) |
                             (static_cast<uint32_t>(data[3]) << 24));
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        count -= 8;
    }
    while (count-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

int write_error_prompt()
{
    err_printf("\n%s:  write error (disk full?).  Continue? (y/n/^C) ", headers.member_name);
    fflush(streams.err);
    read_reply(driver.reply_line, sizeof driver.reply_line);
    output.disk_full_state = driver.reply_line[0] == 'y' ? 1 : 2;
    return ST_DISK_FULL;
}

int write_output_block(const unsigned char *data, uint32_t count, int from_output_buffer)
{
    output.running_crc = update_crc32(output.running_crc, data, count);
    if (options.test_only || count == 0) return 0;
    if (output.disk_full_state != 0) return ST_DISK_FULL;

    const unsigned char *out = data;
    uint32_t out_count = count;
    if (headers.current_member->flags.convert_text) {
        unsigned char *target =
            from_output_buffer ? output.conversion_buffer.get() : buffers.output_buffer.get();
        if (output.first_block_pending) {
            output.pending_cr = false;
            output.first_block_pending = false;
        }
        uint32_t i = 0;
        if (data[0] == '\n' && output.pending_cr) i = 1;
        output.pending_cr = false;
        uint32_t n = 0;
        for (; i < count; ++i) {
            unsigned char b = data[i];
            if (b == '\r') {
                target[n++] = '\r';
                target[n++] = '\n';
                if (i + 1 == count)
                    output.pending_cr = true;
                else if (data[i + 1] == '\n')
                    ++i;
            } else if (b == '\n') {
                target[n++] = '\r';
                target[n++] = '\n';
            } else {
                target[n++] = b;
            }
        }
        if (n == 0) return 0;
        out = target;
        out_count = n;
    }

    int written = platform_write(output.output_file, out, out_count);
    if (written < 0 || static_cast<uint32_t>(written) != out_count) {
        if (options.extract_to_stdout) return 0;
        return write_error_prompt();
    }
    return 0;
}

// Member extraction is not built yet.
int extract_member() { return ST_ERR; }
int open_output_file() { return 1; }
