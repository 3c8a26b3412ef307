// Inflate (method 8) and the multi-level decoding table builder shared with
// explode.
#pragma once

int inflate_member();
int release_fixed_tables();
