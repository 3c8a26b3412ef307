// The process-wide state of the bit reader that unshrink and unreduce share
// (see bit_reader.h).
#include "bit_reader.h"

BitReader bits;
