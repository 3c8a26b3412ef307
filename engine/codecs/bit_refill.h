// The bit buffers of the decoders' fast loops and their one refill, shared
// by inflate, explode, unreduce and the bit reader of unshrink and
// unreduce.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define KEX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KEX_ALWAYS_INLINE inline
#endif

// A fast loop's bit buffer is as wide as a register of the target: 64 bits
// on 64-bit processors, 32 on the 32-bit Windows build, where a 64-bit
// buffer takes a register pair and every shift a long sequence.  A build
// configured with KEX_NARROW_BIT_BUFFERS takes the 32-bit widths on any
// processor, so that the native sanitizer build checks them too.
#if UINTPTR_MAX > 0xFFFFFFFFu && !defined(KEX_NARROW_BIT_BUFFERS)
using BitWord = uint64_t;
#else
using BitWord = uint32_t;
#endif

// A whole bit-buffer word of the compressed stream, least significant byte
// first, from a pointer into the input buffer; the compiler turns it into
// one load (and a byte swap on a big-endian processor).
template <typename Word> KEX_ALWAYS_INLINE Word load_little_endian(const unsigned char *p)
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

// The refill without a branch.  The buffer holds count valid bits (count
// below the word's width); the bits above them are zero or the leading bits
// of the stream that follows, and cursor points at the first input byte
// none of whose bits are held.  One load of a whole word at the cursor is
// ORed in above the valid bits; the cursor then moves past the whole bytes
// that fitted, (width - 1 - count) / 8 of them, which makes count
// count | (width - 8): at least width - 8 bits (refill_bits), at most
// width - 1.  The bits of the partial byte above the new count are the
// stream's own, so the next refill ORs the same bits in again and every
// reader of the buffer sees the stream unchanged.
//
// What a refill costs a fast loop's input margin follows from this: it
// reads the word's bytes at the cursor and moves the cursor at most one
// byte less, so a pass of the loop that refills k times reads at most
// (k - 1) * (width / 8 - 1) + width / 8 bytes past the cursor it started
// from (refill_margin).
template <typename Word> constexpr unsigned refill_bits()
{
    return 8 * sizeof(Word) - 8;
}

template <typename Word> constexpr int32_t refill_margin(unsigned refills)
{
    return static_cast<int32_t>((refills - 1) * (sizeof(Word) - 1) + sizeof(Word));
}

template <typename Word, typename Byte>
KEX_ALWAYS_INLINE void refill_without_branch(Word &buffer, unsigned &count, Byte *&cursor)
{
    constexpr unsigned WIDTH = 8 * sizeof(Word);
    buffer |= load_little_endian<Word>(cursor) << count;
    cursor += (WIDTH - 1 - count) >> 3;
    count |= WIDTH - 8;
}
