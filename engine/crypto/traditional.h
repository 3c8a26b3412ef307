// The traditional PKWARE encryption of PKZIP 2: a byte stream cipher of
// three 32-bit keys, set up from the password and the member's 12-byte
// encryption header.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t TRADITIONAL_HEADER_SIZE = 12;

struct TraditionalKeys {
    uint32_t key[3];
};

// The keys after the password.
void traditional_init(TraditionalKeys &keys, const char *password, std::size_t length);
// Decrypts count bytes in place, advancing the keys.
void traditional_decrypt(TraditionalKeys &keys, unsigned char *data, std::size_t count);
