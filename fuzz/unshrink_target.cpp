// Fuzz target: unshrink over a raw Shrink stream (head layout in
// codec_input.h).
#include "codec_input.h"
#include "codecs/unshrink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    return run_codec_input(data, size, 1, unshrink_member);
}
