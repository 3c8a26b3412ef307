// The fast loops' refill load: a whole bit-buffer word of the compressed
// stream, least significant byte first, from a pointer into the input
// buffer.  Shared by inflate, explode, unreduce and the bit reader; the compiler turns it
// into one load (and a byte swap on a big-endian processor).
#pragma once

#include <cstdint>
#include <cstring>

template <typename Word> inline Word load_little_endian(const unsigned char *p)
{
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8, "a bit buffer is 32 or 64 bits");
    Word v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof(Word) == 8)
        v = static_cast<Word>(__builtin_bswap64(static_cast<uint64_t>(v)));
    else
        v = static_cast<Word>(__builtin_bswap32(static_cast<uint32_t>(v)));
#endif
    return v;
}
