// CRC-32 of the ZIP format.  update_crc32() is called by the output stage
// for every block a member produces and by the tests.  Two loops compute the
// same register: a portable slicing-by-8 table loop, and on x86 processors
// with carry-less multiply (PCLMULQDQ, SSE4.1) a loop that folds 64 bytes
// per step and ends with a Barrett reduction (on 64-bit processors with
// VPCLMULQDQ, 128 bytes per step for runs from 256 bytes); the table loop
// finishes the last 0 to 15 bytes.  Owns Crc32State, filled from the
// processor's feature bits when the program starts.
#include "crc32.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KEX_CRC_FOLDING 1
#include <immintrin.h>
#else
#define KEX_CRC_FOLDING 0
#endif

// ---- Table loop ----------------------------------------------------------

// Entry n of the byte table: the register after shifting byte n into a zero
// register, with the reflected polynomial EDB88320.
static constexpr uint32_t crc_entry(uint32_t n)
{
    for (int k = 0; k < 8; ++k)
        n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
    return n;
}

struct CrcTables {
    uint32_t t[8][256];
};

// Slicing-by-8 tables: t[k][n] is the register after byte n followed by k
// zero bytes.  t[0] is the ordinary table.  They are filled when the
// program starts, from the byte table, rather than stored in the program
// file (8 KB); nothing computes a CRC before then.
static CrcTables crc_tables;

static bool fill_crc_tables()
{
    for (uint32_t n = 0; n < 256; ++n)
        crc_tables.t[0][n] = crc_entry(n);
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            crc_tables.t[k][n] =
                crc_tables.t[0][crc_tables.t[k - 1][n] & 0xFF] ^ (crc_tables.t[k - 1][n] >> 8);
    return true;
}

[[maybe_unused]] static const bool crc_tables_filled = fill_crc_tables();
static_assert(sizeof(crc_tables.t) == 8 * 256 * sizeof(uint32_t), "eight tables of 256");
static_assert(crc_entry(1) == 0x77073096u, "CRC-32 table entry 1");
static_assert(crc_entry(128) == 0xEDB88320u, "entry 80 hex is the polynomial");

const uint32_t (&crc32_table)[256] = crc_tables.t[0];

static uint32_t table_crc32(uint32_t crc, const unsigned char *data, std::size_t count)
{
    const auto &t = crc_tables.t;
    // Eight bytes at a time: the register is folded into the first four
    // bytes and all eight are looked up in parallel tables.
    while (count >= 8) {
        uint32_t lo =
            crc ^ (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                   (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24));
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        count -= 8;
    }
    while (count-- > 0)
        crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if KEX_CRC_FOLDING

// ---- Folding constants ---------------------------------------------------
//
// The register after a message M (with the old register XORed into its
// first four bytes) is M(x) * x^32 mod P, P = x^32 + 04C11DB7 (hex).  The
// reflected bit order puts the first bit of the message, bit 0 of its first
// byte, at the highest power.  A little-endian 128-bit load therefore holds
// the polynomial whose x^(127-i) coefficient is bit i; a 64-bit lane likewise
// holds x^(63-i) in bit i.  In that order a carry-less multiply of two
// 64-bit lanes a and b yields a*b*x: bit i+j of the product stands for
// x^(126-i-j), one power below the x^(127-i-j) of the 128-bit order.
//
// Folding: a 128-bit accumulator A = H*x^64 + L (H its low lane, L its high
// one) is moved d bits forward, to the end of the block d bits later, as
//     A*x^d  ==  H*(x^(d+63) mod P)*x + L*(x^(d-1) mod P)*x      (mod P),
// two multiplies of a lane by a 32-bit residue (the extra x is the
// product's), at most 96 bits, which the next block is XORed onto.
//
// A residue K of degree below 32 sits in a lane as its 32 bits reversed
// and shifted up by 32 (coefficient e in bit 63-e).  The polynomials below
// use the ordinary bit order (bit e is the coefficient of x^e).

constexpr uint64_t CRC_POLY = 0x104C11DB7u; // P with its x^32 term

// x^n mod P.
static constexpr uint32_t x_pow_mod(unsigned n)
{
    uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32)
            r ^= CRC_POLY;
    }
    return static_cast<uint32_t>(r);
}

// floor(x^64 / P) by long division, bit 64 down to bit 0 of the dividend:
// a quotient term x^i is taken whenever the partial remainder reaches x^32.
static constexpr uint64_t x64_div_p()
{
    uint64_t r = 0, q = 0;
    for (int i = 64; i >= 0; --i) {
        r = (r << 1) | (i == 64 ? 1u : 0u);
        q <<= 1;
        if (r >> 32) {
            r ^= CRC_POLY;
            q |= 1;
        }
    }
    return q;
}

// Carry-less product modulo x^64, for the checks below.
static constexpr uint64_t clmul_low(uint64_t a, uint64_t b)
{
    uint64_t p = 0;
    for (int i = 0; i < 64; ++i)
        if ((b >> i) & 1)
            p ^= a << i;
    return p;
}

// The low `bits` bits of v in reverse order.
static constexpr uint64_t reflect(uint64_t v, int bits)
{
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i)
        r |= ((v >> i) & 1) << (bits - 1 - i);
    return r;
}

// A residue as a lane operand.
static constexpr uint64_t lane(uint32_t residue)
{
    return reflect(residue, 32) << 32;
}

struct FoldConstants {
    uint64_t fold_1024_low, fold_1024_high; // eight blocks forward
    uint64_t fold_256_low, fold_256_high;   // two blocks forward
    uint64_t fold_512_low, fold_512_high;   // four blocks forward
    uint64_t fold_128_low, fold_128_high;   // one block forward
    uint64_t reduce_96, reduce_64;          // 128 bits down to 64
    uint64_t mu, poly;                      // Barrett step
};

// The reduction of the final accumulator A to the register A*x^32 mod P:
//   1. A*x^32 = H*x^96 + L*x^32 == H*(x^95 mod P)*x + L*x^32: 96 bits;
//   2. that is G*x^64 + F with G of 32 bits: G*(x^63 mod P)*x + F, 64 bits V;
//   3. Barrett: V = T*x^32 + U; with mu = floor(x^64 / P) (33 bits) the
//      quotient is Q = floor(T*mu / x^32), exact for polynomials because
//      T*mu - Q*x^32 = (S*x^32 + T*(x^64 mod P)) / P has degree below 32
//      where S = T*x^32 mod P; the register is U + (Q*P mod x^32).
// mu and P enter as 33-bit values reversed into bits 0..32 (that is mu*x^31
// in lane order), so Q comes out in the low 32 bits of T*mu's product and
// Q*P mod x^32 in bits 32..63 of Q*P's.
static constexpr FoldConstants fold_constants = {
    lane(x_pow_mod(1024 + 63)), lane(x_pow_mod(1024 - 1)), lane(x_pow_mod(256 + 63)),
    lane(x_pow_mod(256 - 1)),   lane(x_pow_mod(512 + 63)), lane(x_pow_mod(512 - 1)),
    lane(x_pow_mod(128 + 63)),  lane(x_pow_mod(128 - 1)),  lane(x_pow_mod(95)),
    lane(x_pow_mod(63)),        reflect(x64_div_p(), 33),  reflect(CRC_POLY, 33),
};
static_assert(x_pow_mod(31) == 0x80000000u && x_pow_mod(32) == 0x04C11DB7u, "x^n mod P");
static_assert(x64_div_p() >> 32 == 1, "floor(x^64 / P) has degree 32");
static_assert(clmul_low(x64_div_p(), CRC_POLY) == x_pow_mod(64),
              "x^64 = floor(x^64 / P) * P + (x^64 mod P)");
static_assert(reflect(CRC_POLY, 33) == ((uint64_t{0xEDB88320u} << 1) | 1),
              "the reversed polynomial is the table's EDB88320");

// ---- Folding loop --------------------------------------------------------

#define KEX_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
// The 32-bit Windows ABI keeps the stack only 4-byte aligned; the entry of
// the folding loop realigns it for the vector spills the compiler may make.
#if defined(__i386__)
#define KEX_FOLD_ENTRY KEX_FOLD_TARGET __attribute__((force_align_arg_pointer))
#else
#define KEX_FOLD_ENTRY KEX_FOLD_TARGET
#endif

KEX_FOLD_TARGET static inline __m128i load_block(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// The accumulator moved forward by the distance of k, XORed onto block.
KEX_FOLD_TARGET static inline __m128i fold(__m128i acc, __m128i k, __m128i block)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11)),
        block);
}

KEX_FOLD_TARGET static inline __m128i pair(uint64_t low, uint64_t high)
{
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

KEX_FOLD_TARGET static inline uint32_t fold_rest_and_reduce(__m128i a, const unsigned char *data,
                                                            std::size_t count);

// Entry: count is at least 64 and a multiple of 16.  Reads data[0..count)
// with unaligned loads.
KEX_FOLD_ENTRY static uint32_t fold_crc32(uint32_t crc, const unsigned char *data,
                                          std::size_t count)
{
    const FoldConstants &c = fold_constants;
    const __m128i k512 = pair(c.fold_512_low, c.fold_512_high);
    const __m128i k128 = pair(c.fold_128_low, c.fold_128_high);

    __m128i a0 = _mm_xor_si128(load_block(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i a1 = load_block(data + 16);
    __m128i a2 = load_block(data + 32);
    __m128i a3 = load_block(data + 48);
    data += 64;
    count -= 64;
    while (count >= 64) {
        a0 = fold(a0, k512, load_block(data));
        a1 = fold(a1, k512, load_block(data + 16));
        a2 = fold(a2, k512, load_block(data + 32));
        a3 = fold(a3, k512, load_block(data + 48));
        data += 64;
        count -= 64;
    }
    __m128i a = fold(fold(fold(a0, k128, a1), k128, a2), k128, a3);
    return fold_rest_and_reduce(a, data, count);
}

// The last blocks folded onto the accumulator a one at a time (count is a
// multiple of 16), then the reduction of a to the register.
KEX_FOLD_TARGET static inline uint32_t fold_rest_and_reduce(__m128i a, const unsigned char *data,
                                                            std::size_t count)
{
    const FoldConstants &c = fold_constants;
    const __m128i k128 = pair(c.fold_128_low, c.fold_128_high);
    for (; count >= 16; count -= 16, data += 16)
        a = fold(a, k128, load_block(data));

    // Steps 1 and 2 of the reduction: V in the low lane of v.
    const __m128i kr = pair(c.reduce_96, c.reduce_64);
    const __m128i r96 =
        _mm_xor_si128(_mm_clmulepi64_si128(a, kr, 0x00), _mm_slli_si128(_mm_srli_si128(a, 8), 4));
    const __m128i v = _mm_srli_si128(_mm_xor_si128(_mm_clmulepi64_si128(r96, kr, 0x10), r96), 8);
    // Step 3: T is the low 32 bits of v, U the next 32.
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i kb = pair(c.mu, c.poly);
    const __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(v, low32), kb, 0x00), low32);
    const __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(q, kb, 0x10), v);
    return static_cast<uint32_t>(_mm_extract_epi32(r, 1));
}

static bool cpu_has_folding()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#if defined(__x86_64__)
#define KEX_CRC_WIDE_FOLDING 1

// ---- Wide folding loop ---------------------------------------------------
//
// Processors with VPCLMULQDQ multiply the two 128-bit lanes of a 256-bit
// register at once: the same folds on eight accumulators, two to a
// register, 128 bytes per step, which doubles the multiplies each
// instruction does.  Lane j of register i holds the block 32 * i + 16 * j
// bytes into the step; a step moves every lane 1024 bits forward.  At the
// end each register is moved 256 bits onto the next, and the low lane of
// the last one 128 bits onto its high lane, leaving one accumulator for the
// 128-bit loop's last blocks and reduction.  Only the 64-bit build has it.

#define KEX_WIDE_FOLD_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))

KEX_WIDE_FOLD_TARGET static inline __m256i load_two_blocks(const unsigned char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

KEX_WIDE_FOLD_TARGET static inline __m256i fold_two(__m256i acc, __m256i k, __m256i blocks)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(acc, k, 0x00),
                                             _mm256_clmulepi64_epi128(acc, k, 0x11)),
                            blocks);
}

// Shorter runs take the 128-bit loop: the wide loop's first and last steps
// cost more than they save below a few steps.
constexpr std::size_t WIDE_FOLDING_FROM = 256;

// Entry: count is at least 128 and a multiple of 16.  Reads data[0..count)
// with unaligned loads.
KEX_WIDE_FOLD_TARGET static uint32_t wide_fold_crc32(uint32_t crc, const unsigned char *data,
                                                     std::size_t count)
{
    const FoldConstants &c = fold_constants;
    const __m256i k1024 = _mm256_broadcastsi128_si256(pair(c.fold_1024_low, c.fold_1024_high));
    const __m256i k256 = _mm256_broadcastsi128_si256(pair(c.fold_256_low, c.fold_256_high));
    const __m128i k128 = pair(c.fold_128_low, c.fold_128_high);

    __m256i a0 = _mm256_xor_si256(load_two_blocks(data),
                                  _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i a1 = load_two_blocks(data + 32);
    __m256i a2 = load_two_blocks(data + 64);
    __m256i a3 = load_two_blocks(data + 96);
    data += 128;
    count -= 128;
    while (count >= 128) {
        a0 = fold_two(a0, k1024, load_two_blocks(data));
        a1 = fold_two(a1, k1024, load_two_blocks(data + 32));
        a2 = fold_two(a2, k1024, load_two_blocks(data + 64));
        a3 = fold_two(a3, k1024, load_two_blocks(data + 96));
        data += 128;
        count -= 128;
    }
    const __m256i a = fold_two(fold_two(fold_two(a0, k256, a1), k256, a2), k256, a3);
    const __m128i last = fold(_mm256_castsi256_si128(a), k128, _mm256_extracti128_si256(a, 1));
    return fold_rest_and_reduce(last, data, count);
}

static bool cpu_has_wide_folding()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

#endif

#endif

#if !KEX_CRC_FOLDING
static bool cpu_has_folding()
{
    return false;
}
#endif

#if !defined(KEX_CRC_WIDE_FOLDING)
#define KEX_CRC_WIDE_FOLDING 0
static bool cpu_has_wide_folding()
{
    return false;
}
#endif

Crc32State crc32_state = {cpu_has_folding(), cpu_has_folding() && cpu_has_wide_folding()};

uint32_t update_crc32(uint32_t crc, const unsigned char *data, std::size_t count)
{
#if KEX_CRC_FOLDING
    if (crc32_state.use_folding && count >= 64) {
        const std::size_t blocks = count & ~static_cast<std::size_t>(15);
#if KEX_CRC_WIDE_FOLDING
        if (crc32_state.use_wide_folding && blocks >= WIDE_FOLDING_FROM)
            crc = wide_fold_crc32(crc, data, blocks);
        else
#endif
            crc = fold_crc32(crc, data, blocks);
        data += blocks;
        count -= blocks;
    }
#endif
    return table_crc32(crc, data, count);
}
