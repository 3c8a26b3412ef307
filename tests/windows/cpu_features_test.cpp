// SETUP.EXE's feature word (tools/cpu_features.h) against the compiler's
// own runtime, feature by feature, on the processor the tests run on.
#include "../../tools/cpu_features.h"

#include <gtest/gtest.h>

namespace
{

// Each row pairs a bit number with the runtime's answer for the same feature, and the loop shifts
// that bit out of the computed word to compare the two. A bit wrongly set fails just as a missing
// one does, and EXPECT_EQ lets the remaining rows run after a mismatch.
TEST(CpuFeatures, EveryBitAsTheCompilersRuntimeSetsIt)
{
    // Comes before the table because the initialisers below already query the runtime's feature
    // data.
    __builtin_cpu_init();
    const struct {
        // A bit index, not a mask: AVX2 is 10, so its row tests (word >> 10) & 1.
        unsigned feature;
        // The builtin promises only zero or nonzero, hence the != 0 in the rows.
        bool runtime;
    } cases[] = {
        {cpu_feature::CMOV, __builtin_cpu_supports("cmov") != 0},
        {cpu_feature::MMX, __builtin_cpu_supports("mmx") != 0},
        {cpu_feature::POPCNT, __builtin_cpu_supports("popcnt") != 0},
        {cpu_feature::SSE, __builtin_cpu_supports("sse") != 0},
        {cpu_feature::SSE2, __builtin_cpu_supports("sse2") != 0},
        {cpu_feature::SSE3, __builtin_cpu_supports("sse3") != 0},
        {cpu_feature::SSSE3, __builtin_cpu_supports("ssse3") != 0},
        {cpu_feature::SSE4_1, __builtin_cpu_supports("sse4.1") != 0},
        {cpu_feature::SSE4_2, __builtin_cpu_supports("sse4.2") != 0},
        {cpu_feature::AVX, __builtin_cpu_supports("avx") != 0},
        {cpu_feature::AVX2, __builtin_cpu_supports("avx2") != 0},
        {cpu_feature::SSE4_A, __builtin_cpu_supports("sse4a") != 0},
        {cpu_feature::FMA4, __builtin_cpu_supports("fma4") != 0},
        {cpu_feature::XOP, __builtin_cpu_supports("xop") != 0},
        {cpu_feature::FMA, __builtin_cpu_supports("fma") != 0},
        {cpu_feature::AVX512F, __builtin_cpu_supports("avx512f") != 0},
        {cpu_feature::BMI, __builtin_cpu_supports("bmi") != 0},
        {cpu_feature::BMI2, __builtin_cpu_supports("bmi2") != 0},
        {cpu_feature::AES, __builtin_cpu_supports("aes") != 0},
        {cpu_feature::PCLMUL, __builtin_cpu_supports("pclmul") != 0},
    };
    // A feature added to the enum with COUNT raised stops the build until it has a row here.
    static_assert(sizeof cases / sizeof cases[0] == cpu_feature::COUNT, "every numbered feature");
    const unsigned word = cpu_feature_word();
    for (const auto &c : cases)
        EXPECT_EQ(((word >> c.feature) & 1) != 0, c.runtime) << "feature " << c.feature;
}

} // namespace
