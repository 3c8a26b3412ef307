// Fuzz target: unreduce over a raw Reduce stream; the head's bits 4 and 5
// choose the compression factor (layout in codec_input.h).
#include "codec_input.h"
#include "codecs/unreduce.h"

static int run_unreduce()
{
    unreduce_member();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    return run_codec_input(data, size, 2, run_unreduce);
}
