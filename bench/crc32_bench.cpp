// CRC-32 micro-benchmark: update_crc32() with the portable table loop and
// with the carry-less-multiply loop (when the processor has it) over blocks
// of several sizes, 32768 being the block the decompressors hand over.  Each
// figure is the best of five passes over about 256 MB of warm data.
//
//     cmake --build build-bench --target crc32_bench && build-bench/crc32_bench
#include <chrono>
#include <cstdio>
#include <vector>

#include "extract/crc32.h"

static double megabytes_per_second(const std::vector<unsigned char> &block, uint32_t &sink)
{
    const std::size_t rounds = (256u << 20) / block.size();
    double best = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        uint32_t crc = sink;
        for (std::size_t i = 0; i < rounds; ++i)
            crc = update_crc32(crc, block.data(), block.size());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        sink ^= crc;
        const double rate = static_cast<double>(rounds * block.size()) / 1e6 / took.count();
        best = rate > best ? rate : best;
    }
    return best;
}

int main()
{
    const bool folding = crc32_state.use_folding;
    std::printf("%10s %12s %12s %8s\n", "block", "table MB/s", "folding MB/s", "ratio");
    uint32_t sink = 0;
    for (std::size_t size : {64u, 512u, 4096u, 32768u, 1u << 20}) {
        std::vector<unsigned char> block(size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
        crc32_state.use_folding = false;
        const double table = megabytes_per_second(block, sink);
        if (!folding) {
            std::printf("%10zu %12.0f %12s %8s\n", size, table, "-", "-");
            continue;
        }
        crc32_state.use_folding = true;
        const double fast = megabytes_per_second(block, sink);
        std::printf("%10zu %12.0f %12.0f %8.2f\n", size, table, fast, fast / table);
    }
    crc32_state.use_folding = folding;
    return sink == 0x12345678u ? 1 : 0; // keeps the loops from being dropped
}
