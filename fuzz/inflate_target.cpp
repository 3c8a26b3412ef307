// Fuzz target: inflate over a raw Deflate stream, or over a Deflate64 stream
// when bit 6 of the head's first byte is set (head layout in codec_input.h).
#include "codec_input.h"
#include "codecs/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size >= CODEC_HEAD_SIZE && (data[0] & 0x40) != 0)
        return run_codec_input(data, size, 9, deflate64_member);
    return run_codec_input(data, size, 8, inflate_member);
}
