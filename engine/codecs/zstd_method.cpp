// Zstandard (method 93) through libzstd: the member's data is one or more
// Zstandard frames.  The window a frame asks for is checked against the
// engine's limit before the library takes memory for it.  Made by the
// library methods' driver.
#ifdef KEX_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

#include "library_methods.h"

namespace
{

// log2 of LIBRARY_DICTIONARY_LIMIT, the largest window granted.
constexpr int WINDOW_LOG_LIMIT = 27;
static_assert((uint64_t{1} << WINDOW_LOG_LIMIT) == LIBRARY_DICTIONARY_LIMIT,
              "the window limit is the engine's dictionary limit");

class ZstdDecoder : public LibraryDecoder
{
  public:
    ZSTD_DStream *stream = nullptr;
    // True between frames: the data may end there.
    bool frame_complete = false;
    ~ZstdDecoder() override { ZSTD_freeDStream(stream); }
    int step(const unsigned char *&input, std::size_t &input_left, unsigned char *&target,
             std::size_t &room, bool input_ended) override
    {
        ZSTD_inBuffer in = {input, input_left, 0};
        ZSTD_outBuffer out = {target, room, 0};
        const std::size_t result = ZSTD_decompressStream(stream, &out, &in);
        input += in.pos;
        input_left -= in.pos;
        target += out.pos;
        room -= out.pos;
        if (ZSTD_isError(result)) {
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
            // The window size itself is told only by the library's
            // experimental interface: the message names the limit.
            if (code == ZSTD_error_frameParameter_windowTooLarge)
                return LIBRARY_TOO_LARGE;
            if (code == ZSTD_error_memory_allocation)
                return LIBRARY_NO_MEMORY;
            return LIBRARY_BAD_DATA;
        }
        // 0: a frame is complete and its output flushed.  The data may end
        // only there.  (A call that moved nothing returns the header size
        // of a next frame: it changes nothing.)
        if (in.pos > 0 || out.pos > 0)
            frame_complete = result == 0;
        if (input_ended && input_left == 0 && out.pos == 0)
            return frame_complete ? LIBRARY_OK : LIBRARY_BAD_DATA;
        return LIBRARY_MORE;
    }
};

} // namespace

std::unique_ptr<LibraryDecoder> make_zstd_decoder(int &result)
{
    std::unique_ptr<ZstdDecoder> decoder(new (std::nothrow) ZstdDecoder);
    if (decoder)
        decoder->stream = ZSTD_createDStream();
    if (!decoder || !decoder->stream) {
        result = LIBRARY_NO_MEMORY;
        return nullptr;
    }
    if (ZSTD_isError(
            ZSTD_DCtx_setParameter(decoder->stream, ZSTD_d_windowLogMax, WINDOW_LOG_LIMIT))) {
        result = LIBRARY_BAD_DATA;
        return nullptr;
    }
    result = LIBRARY_OK;
    return decoder;
}
#endif
