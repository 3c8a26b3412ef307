// CRC-32 of the ZIP format (reflected, polynomial EDB88320): the standard
// byte table and update_crc32(), which the output stage runs over every
// block a member produces.
//
// Owns Crc32State: whether the carry-less-multiply loops of x86 processors
// are used, decided once when the program starts.  Tests clear the flags to
// force the portable table loop or the 128-bit folding loop.
#pragma once

#include <cstddef>
#include <cstdint>

struct Crc32State {
    bool use_folding; // the processor has PCLMULQDQ and SSE4.1
    // With use_folding: a 64-bit processor with VPCLMULQDQ and AVX2, whose
    // loop folds two 128-bit lanes per multiply.
    bool use_wide_folding;
};
extern Crc32State crc32_state;

// Entry n is the register after shifting byte n into a zero register.
extern const uint32_t (&crc32_table)[256];

// CRC-32 over count bytes, continuing from crc (the register, not its
// complement).
uint32_t update_crc32(uint32_t crc, const unsigned char *data, std::size_t count);
