// Unshrink (method 1): LZW with 9- to 13-bit codes and partial clearing.
//
// Owns UnshrinkState.  Called by extract_member.
#pragma once

#include <cstdint>

// Code-table state of the member being unshrunk.
struct UnshrinkState {
    unsigned code_size; // 9 at the start, at most 13
    unsigned free_code; // lowest free code at or above 257, or 8192
};
extern UnshrinkState unshrink;

constexpr unsigned SHRINK_MAX_CODE_SIZE = 13;
constexpr unsigned SHRINK_CODE_LIMIT = 1u << SHRINK_MAX_CODE_SIZE; // 8192 codes

// unshrink_member results.
enum : int {
    UNSHRINK_OK = 0,
    UNSHRINK_NO_MEMORY = 5, // conversion_buffer could not be obtained
};

int unshrink_member();
void clear_leaf_codes();
