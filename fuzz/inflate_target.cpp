// Fuzz target: inflate over a raw Deflate stream (head layout in
// codec_input.h).
#include "codec_input.h"
#include "codecs/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    return run_codec_input(data, size, 8, inflate_member);
}
