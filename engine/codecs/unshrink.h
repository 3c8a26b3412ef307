// Unshrink (method 1) and the bit reader it shares with unreduce.
#pragma once

#include <cstdint>

struct BitReader {
    uint32_t bit_buffer;
    int bit_count;
    bool input_exhausted;
};
extern BitReader bits;

int unshrink_member();
