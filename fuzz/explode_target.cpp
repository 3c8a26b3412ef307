// Fuzz target: explode over a raw Implode stream; the head's bits 0 and 1
// choose the dictionary size and the tree count (layout in codec_input.h).
#include "codec_input.h"
#include "codecs/explode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    return run_codec_input(data, size, 6, explode_member);
}
