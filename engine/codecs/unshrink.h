// Unshrink (method 1): LZW with 9- to 13-bit codes and partial clearing.
//
// Owns UnshrinkState.  Called by extract_member.
#pragma once

#include <cstdint>

constexpr unsigned SHRINK_MAX_CODE_SIZE = 13;
constexpr unsigned SHRINK_CODE_LIMIT = 1u << SHRINK_MAX_CODE_SIZE; // 8192 codes

// Code-table state of the member being unshrunk.
struct UnshrinkState {
    unsigned code_size; // 9 at the start, at most 13
    unsigned free_code; // lowest free code at or above 257, or 8192
    // Where each code's string was last written in the member's output
    // (counted from its first byte), and its length; 0 when unknown (not
    // written since the code got its entry or since the last clearing).  A
    // string still in output_buffer is copied from there instead of being
    // expanded through the prefix chain.
    uint32_t string_start[SHRINK_CODE_LIMIT];
    uint16_t string_length[SHRINK_CODE_LIMIT];
    // The free codes above free_code in ascending order, from free_next to
    // free_count: codes are freed only by a clearing, which rebuilds the
    // list, and given out lowest first, so the next free code is always
    // the list's next entry.
    uint16_t free_list[SHRINK_CODE_LIMIT];
    unsigned free_next;
    unsigned free_count;
};
extern UnshrinkState unshrink;

// unshrink_member results.
enum : int {
    UNSHRINK_OK = 0,
    UNSHRINK_NO_MEMORY = 5, // conversion_buffer could not be obtained
};

int unshrink_member();
void clear_leaf_codes();
