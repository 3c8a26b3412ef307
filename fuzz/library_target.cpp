// Fuzz target: the methods read through libraries (bzip2, LZMA, Zstandard,
// XZ) over a raw stream, with the head of the decoder targets (see
// codec_input.h); bits 4-5 of its first byte choose the method (12, 14,
// 93, 95).  The output is limited to the declared size, at most 64 KiB, as
// member extraction limits it to the declared size: the decoders stop one
// byte past it, so the output stays within the bound the decoder targets
// check whatever the stream expands to.
#include <algorithm>

#include "archive.h"
#include "codec_input.h"
#include "codecs/library_methods.h"
#include "extract/output.h"

static unsigned chosen_method = 12;

static int run_library_method()
{
    constexpr uint64_t LIMIT = 65536;
    archive.local.method = chosen_method;
    output.output_limit = std::min<uint64_t>(archive.local.uncompressed_size, LIMIT);
    output.produced_size = 0;
    const int status = library_method_member(chosen_method, "member");
    output.output_limit = ~uint64_t{0};
    return status;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < CODEC_HEAD_SIZE)
        return 0;
    constexpr unsigned methods[] = {12, 14, 93, 95};
    chosen_method = methods[(data[0] >> 4) & 3];
    return run_codec_input(data, size, chosen_method, run_library_method);
}
