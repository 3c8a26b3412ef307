// The traditional cipher: each plain byte advances key 0 as a CRC-32
// register, key 1 by a linear congruential step over key 0's low byte, and
// key 2 as a CRC-32 register over key 1's high byte; the byte that masks
// the next one comes from key 2.
#include "traditional.h"

#include "../extract/crc32.h"

namespace
{

inline uint32_t crc_step(const uint32_t *table, uint32_t crc, unsigned char byte)
{
    return table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

// The table comes as a local pointer: stores of the decrypted bytes may
// alias anything, and the table's address would be loaded again after each.
inline void update_keys(const uint32_t *table, uint32_t &k0, uint32_t &k1, uint32_t &k2,
                        unsigned char plain)
{
    k0 = crc_step(table, k0, plain);
    k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
    k2 = crc_step(table, k2, static_cast<unsigned char>(k1 >> 24));
}

inline unsigned char mask_byte(uint32_t k2)
{
    const unsigned temp = (k2 | 2u) & 0xFFFFu;
    return static_cast<unsigned char>((temp * (temp ^ 1u)) >> 8);
}

} // namespace

void traditional_init(TraditionalKeys &keys, const char *password, std::size_t length)
{
    uint32_t k0 = 305419896u, k1 = 591751049u, k2 = 878082192u;
    const uint32_t *const table = crc32_table;
    for (std::size_t i = 0; i < length; ++i)
        update_keys(table, k0, k1, k2, static_cast<unsigned char>(password[i]));
    keys.key[0] = k0;
    keys.key[1] = k1;
    keys.key[2] = k2;
}

void traditional_decrypt(TraditionalKeys &keys, unsigned char *data, std::size_t count)
{
    uint32_t k0 = keys.key[0], k1 = keys.key[1], k2 = keys.key[2];
    const uint32_t *const table = crc32_table;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char plain = static_cast<unsigned char>(data[i] ^ mask_byte(k2));
        data[i] = plain;
        update_keys(table, k0, k1, k2, plain);
    }
    keys.key[0] = k0;
    keys.key[1] = k1;
    keys.key[2] = k2;
}
