// The encoders' common parts: the bit sink, the CRC-32 of the ZIP format
// (polynomial 0xEDB88320, pre- and post-conditioned with all ones), packing
// a member with a method given by name, and writing whole archives (local
// header and data of each member, central directory, end record).
#include <cstring>

#include "encoders.h"

namespace kexenc
{

// Bits go in from the lowest up, and a value may straddle bytes. On an empty sink, put(5, 3) sets
// bits 0 and 2, giving 0x05; put(1, 1) then sets bit 3 of the same byte, giving 0x0D.
void BitSink::put(uint32_t value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        if ((value >> i) & 1)
            bytes_.back() |= static_cast<unsigned char>(1u << (count_ % 8));
        ++count_;
    }
}

uint32_t crc32(const Bytes &data)
{
    static uint32_t table[256];
    // Entry 1 is nonzero once the table is filled, so it serves as the mark that the first call
    // has done the work.
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// An unknown name leaves *method and *flags untouched; kex_make_zip relies on the false result to
// reject an argument that is neither a method nor NAME=FILE.
bool method_by_name(const std::string &name, unsigned *method, unsigned *flags)
{
    static const struct {
        const char *name;
        unsigned method, flags;
    } methods[] = {
        {"stored", 0, 0},
        {"shrink", 1, 0},
        {"reduce1", 2, 0},
        {"reduce2", 3, 0},
        {"reduce3", 4, 0},
        {"reduce4", 5, 0},
        {"implode", 6, 0},
        {"implode-lit", 6, IMPLODE_LITERAL_TREE},
        {"implode8k", 6, IMPLODE_8K},
        {"implode8k-lit", 6, IMPLODE_8K | IMPLODE_LITERAL_TREE},
    };
    for (const auto &m : methods) {
        if (name == m.name) {
            *method = m.method;
            *flags = m.flags;
            return true;
        }
    }
    return false;
}

ZipMember pack_member(const std::string &name, const std::string &method_name, const Bytes &data)
{
    ZipMember m;
    m.name = name;
    m.data = data;
    // On this path compressed stays empty, and write_zip falls back to data for a member of method
    // 0.
    if (!method_by_name(method_name, &m.method, &m.flags))
        return m; // stored
    switch (m.method) {
    case 1:
        m.compressed = shrink(data);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        // Methods 2 to 5 stand for factors 1 to 4, so method 3 is packed with factor 2.
        m.compressed = reduce(data, m.method - 1);
        break;
    case 6:
        // The same flags go into the headers, where a decoder learns which window and trees were
        // used.
        m.compressed = implode(data, m.flags);
        break;
    default:
        m.compressed = data;
    }
    return m;
}

namespace
{

// Low byte first, as ZIP fields are stored; bits above the sixteenth are dropped.
void put16(Bytes &out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// 1 March 2002, 14:00:00 in MS-DOS form.
constexpr unsigned DOS_TIME = 14 << 11, DOS_DATE = (2002 - 1980) << 9 | 3 << 5 | 1;

} // namespace

// Builds the local headers with their data and the central directory side by side in one pass,
// then appends the directory and the end record.
Bytes write_zip(const std::vector<ZipMember> &members)
{
    Bytes out, central;
    for (const ZipMember &m : members) {
        // Taken before the local header is appended, because the central entry must point at that
        // header's signature.
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t crc = crc32(m.data);
        unsigned needed = m.method == 0 ? 10 : m.method == 6 || m.method == 8 ? 20 : 10;
        // A stored member may come with only data filled in; one that has compressed set keeps
        // those bytes even under method 0.
        const Bytes &body = m.method == 0 && m.compressed.empty() ? m.data : m.compressed;
        // The fields the local and the central header carry alike, from
        // the version needed to extract to the extra field's length.
        Bytes shared;
        put16(shared, needed);
        put16(shared, m.flags);
        put16(shared, m.method);
        put16(shared, DOS_TIME);
        put16(shared, DOS_DATE);
        put32(shared, crc);
        put32(shared, static_cast<uint32_t>(body.size()));
        put32(shared, static_cast<uint32_t>(m.data.size()));
        put16(shared, static_cast<unsigned>(m.name.size()));
        put16(shared, 0); // extra field

        put32(out, 0x04034B50u);
        out.insert(out.end(), shared.begin(), shared.end());
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), body.begin(), body.end());

        put32(central, 0x02014B50u);
        // Host system in the high byte, format version 2.0 in the low one.
        put16(central, m.host << 8 | 20);
        central.insert(central.end(), shared.begin(), shared.end());
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // Must be read before the directory is appended, since the end record gives the offset where
    // the directory begins.
    uint32_t start = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054B50u);
    put16(out, 0);
    put16(out, 0);
    // The entry count appears twice, for this disk and for the whole archive; the two are equal in
    // an archive of one disk.
    put16(out, static_cast<unsigned>(members.size()));
    put16(out, static_cast<unsigned>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, start);
    put16(out, 0);
    return out;
}

} // namespace kexenc
