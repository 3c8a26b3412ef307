// Explode (method 6, Implode): two or three Shannon-Fano trees, then
// flagged literals and length/distance pairs over a 4 KiB or 8 KiB
// dictionary, decoded into the 32 KiB history_window.
//
// Owns ExplodeState and explode_bytes_used.  Called by extract_member once
// per imploded member.
#pragma once

#include <cstdint>

struct DecodeEntry;

struct ExplodeState {
    uint8_t explode_lengths[256]; // bit lengths of the tree being read
};
extern ExplodeState explode;

// Compressed bytes the member actually consumed; set when explode_member
// returns EXPLODE_SIZE_MISMATCH.
extern uint32_t explode_bytes_used;

// explode_member results.
enum : int {
    EXPLODE_OK = 0,
    EXPLODE_INVALID = 1,        // incomplete tree, or an invalid code in the data
    EXPLODE_OVERSUBSCRIBED = 2, // a tree's lengths over-subscribe the code space
    EXPLODE_NO_MEMORY = 3,
    EXPLODE_BAD_TREE = 4,      // a description does not give exactly 256 or 64 lengths
    EXPLODE_SIZE_MISMATCH = 5, // the compressed size was not used exactly
};

int explode_member();
int read_tree_lengths(uint8_t *lengths, unsigned expected);
int explode_decode_loop(const DecodeEntry *literal_table, const DecodeEntry *length_table,
                        const DecodeEntry *distance_table, int literal_bits, int length_bits,
                        int distance_bits);
