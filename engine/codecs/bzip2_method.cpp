// bzip2 (method 12) through libbz2: the member's data is one bzip2 stream
// ("BZh", the block size, the blocks, the end).  The decoder's memory is
// fixed by the format (the block size is at most 900 kB), so nothing the
// archive says sizes it.  Made by the library methods' driver.
#ifdef KEX_HAVE_BZIP2
#include <bzlib.h>

#include <climits>
#include <new>

#include "library_methods.h"

namespace
{

class Bzip2Decoder : public LibraryDecoder
{
  public:
    bz_stream stream{};
    bool started = false;
    ~Bzip2Decoder() override
    {
        if (started)
            BZ2_bzDecompressEnd(&stream);
    }
    int step(const unsigned char *&input, std::size_t &input_left, unsigned char *&target,
             std::size_t &room, bool input_ended) override
    {
        (void)input_ended;
        // The library counts in unsigned int; the runs here are far below.
        stream.next_in = const_cast<char *>(reinterpret_cast<const char *>(input));
        stream.avail_in = static_cast<unsigned>(input_left);
        stream.next_out = reinterpret_cast<char *>(target);
        stream.avail_out = static_cast<unsigned>(room);
        const int result = BZ2_bzDecompress(&stream);
        input += input_left - stream.avail_in;
        input_left = stream.avail_in;
        target += room - stream.avail_out;
        room = stream.avail_out;
        if (result == BZ_STREAM_END)
            return LIBRARY_OK;
        if (result == BZ_OK)
            return LIBRARY_MORE;
        if (result == BZ_MEM_ERROR)
            return LIBRARY_NO_MEMORY;
        return LIBRARY_BAD_DATA;
    }
};

} // namespace

std::unique_ptr<LibraryDecoder> make_bzip2_decoder(int &result)
{
    std::unique_ptr<Bzip2Decoder> decoder(new (std::nothrow) Bzip2Decoder);
    if (!decoder) {
        result = LIBRARY_NO_MEMORY;
        return nullptr;
    }
    const int init = BZ2_bzDecompressInit(&decoder->stream, 0, 0);
    if (init != BZ_OK) {
        result = init == BZ_MEM_ERROR ? LIBRARY_NO_MEMORY : LIBRARY_BAD_DATA;
        return nullptr;
    }
    decoder->started = true;
    result = LIBRARY_OK;
    return decoder;
}
#endif
