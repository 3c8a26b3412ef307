// Unreduce (methods 2 to 5, Reduce with compression factors 1 to 4):
// follower sets, then an escape-coded stream of literals and copies over a
// 16 KiB window.
//
// Owns ReduceState.  Called by extract_member once per reduced member.
#pragma once

struct ReduceState {
    unsigned reduce_factor;             // method - 1: 1..4
    unsigned char follower_counts[256]; // followers of each byte value, 0..63
};
extern ReduceState reduce;

void unreduce_member();
void read_follower_sets();
