// The processor's feature bits in the layout that the compiler's
// __builtin_cpu_supports reads (the first word of __cpu_model's features):
// bit n is the feature the compiler numbers n, for the numbers 0 to 19
// (cmov to pclmul).  The vector features count only when the system saves
// their registers, as the compiler's own runtime decides.  SETUP.EXE fills
// the word from here (tools/lean_runtime.cpp); tests/windows compares it
// with the runtime's.
#pragma once

#include <cpuid.h>

namespace cpu_feature
{
enum : unsigned {
    CMOV = 0,
    MMX = 1,
    POPCNT = 2,
    SSE = 3,
    SSE2 = 4,
    SSE3 = 5,
    SSSE3 = 6,
    SSE4_1 = 7,
    SSE4_2 = 8,
    AVX = 9,
    AVX2 = 10,
    SSE4_A = 11,
    FMA4 = 12,
    XOP = 13,
    FMA = 14,
    AVX512F = 15,
    BMI = 16,
    BMI2 = 17,
    AES = 18,
    PCLMUL = 19,
    COUNT = 20,
};
} // namespace cpu_feature

inline unsigned cpu_feature_word()
{
    using namespace cpu_feature;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const unsigned max_level = __get_cpuid_max(0, nullptr);
    if (max_level < 1 || !__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    unsigned word = 0;
    auto take = [&word](unsigned reg, unsigned bit, unsigned feature) {
        if (reg & bit)
            word |= 1u << feature;
    };
    take(edx, bit_CMOV, CMOV);
    take(edx, bit_MMX, MMX);
    take(edx, bit_SSE, SSE);
    take(edx, bit_SSE2, SSE2);
    take(ecx, bit_POPCNT, POPCNT);
    take(ecx, bit_AES, AES);
    take(ecx, bit_PCLMUL, PCLMUL);
    take(ecx, bit_SSE3, SSE3);
    take(ecx, bit_SSSE3, SSSE3);
    take(ecx, bit_SSE4_1, SSE4_1);
    take(ecx, bit_SSE4_2, SSE4_2);

    // The system's saved register state: SSE and AVX state for the AVX
    // family, and the mask and upper ZMM state as well for AVX-512.
    bool avx_usable = false;
    bool avx512_usable = false;
    if (ecx & bit_OSXSAVE) {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        avx_usable = (low & 0x6) == 0x6;
        avx512_usable = avx_usable && (low & 0xE0) == 0xE0;
    }
    if (avx_usable) {
        take(ecx, bit_AVX, AVX);
        take(ecx, bit_FMA, FMA);
    }
    if (max_level >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        take(ebx, bit_BMI, BMI);
        take(ebx, bit_BMI2, BMI2);
        if (avx_usable)
            take(ebx, bit_AVX2, AVX2);
        if (avx512_usable)
            take(ebx, bit_AVX512F, AVX512F);
    }
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u &&
        __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) {
        take(ecx, bit_SSE4a, SSE4_A);
        if (avx_usable) {
            take(ecx, bit_FMA4, FMA4);
            take(ecx, bit_XOP, XOP);
        }
    }
    return word;
}
