// LZMA (method 14) and XZ (method 95) through liblzma.
//
// An LZMA member's data begins with the method's own header: the version
// of the writer's library (two bytes), the size of the properties (two
// bytes, little-endian, 5) and the properties: one byte of the lc, lp and
// pb values and the dictionary size (four bytes).  The raw LZMA stream
// follows, with an end marker when general purpose bit 1 is set, else
// ending at the declared uncompressed size, which the decoder is then told.  An XZ member's data is
// one XZ stream, whose decoder memory is bounded by the engine's limit.  The dictionary is checked
// against the limit before the library takes memory for it.  Made by the library methods' driver.
#ifdef KEX_HAVE_LZMA
#include <lzma.h>

#include <new>

#include "../input.h"
#include "library_methods.h"

namespace
{

constexpr unsigned LZMA_HEADER_SIZE = 4;
constexpr unsigned LZMA_PROPERTIES_SIZE = 5;
// XZ's decoder needs its dictionary and a fixed part of under 1 MiB.
constexpr uint64_t XZ_MEMORY_LIMIT = LIBRARY_DICTIONARY_LIMIT + (uint64_t{1} << 20);

class LzmaDecoder : public LibraryDecoder
{
  public:
    lzma_stream stream = LZMA_STREAM_INIT;
    ~LzmaDecoder() override { lzma_end(&stream); }
    int step(const unsigned char *&input, std::size_t &input_left, unsigned char *&target,
             std::size_t &room, bool input_ended) override
    {
        stream.next_in = input;
        stream.avail_in = input_left;
        stream.next_out = target;
        stream.avail_out = room;
        const lzma_ret result = lzma_code(&stream, input_ended ? LZMA_FINISH : LZMA_RUN);
        input += input_left - stream.avail_in;
        input_left = stream.avail_in;
        target += room - stream.avail_out;
        room = stream.avail_out;
        switch (result) {
        case LZMA_OK:
            return LIBRARY_MORE;
        case LZMA_STREAM_END:
            return LIBRARY_OK;
        case LZMA_MEM_ERROR:
            return LIBRARY_NO_MEMORY;
        case LZMA_MEMLIMIT_ERROR:
            // XZ: the library tells the memory, not the dictionary size.
            return LIBRARY_TOO_LARGE;
        default:
            return LIBRARY_BAD_DATA;
        }
    }
};

} // namespace

std::unique_ptr<LibraryDecoder> make_lzma_decoder(int &result, uint64_t declared_size,
                                                  bool end_marker)
{
    unsigned char header[LZMA_HEADER_SIZE + LZMA_PROPERTIES_SIZE];
    for (unsigned char &b : header) {
        const int c = read_next_byte();
        if (c < 0) {
            result = LIBRARY_BAD_DATA;
            return nullptr;
        }
        b = static_cast<unsigned char>(c);
    }
    if (read_u16_le(header + 2) != LZMA_PROPERTIES_SIZE) {
        result = LIBRARY_BAD_DATA;
        return nullptr;
    }
    const unsigned char *properties = header + LZMA_HEADER_SIZE;
    const uint32_t dictionary = read_u32_le(properties + 1);
    if (dictionary > LIBRARY_DICTIONARY_LIMIT) {
        library.requested_dictionary = dictionary;
        result = LIBRARY_TOO_LARGE;
        return nullptr;
    }
    // lc, lp and pb: (pb * 5 + lp) * 9 + lc, with lc + lp at most 4 for
    // liblzma's LZMA1 decoder.
    unsigned value = properties[0];
    if (value >= 9 * 5 * 5) {
        result = LIBRARY_BAD_DATA;
        return nullptr;
    }
    lzma_options_lzma lzma_options{};
    lzma_options.lc = value % 9;
    value /= 9;
    lzma_options.lp = value % 5;
    lzma_options.pb = value / 5;
    if (lzma_options.lc + lzma_options.lp > LZMA_LCLP_MAX) {
        result = LIBRARY_BAD_DATA;
        return nullptr;
    }
    lzma_options.dict_size = dictionary < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : dictionary;
    // With the end marker the stream tells its own end, and a member that
    // claims less than it holds is stopped by the output room, as with the
    // other methods; without it the declared size is the end.
    const uint64_t stream_size = end_marker ? UINT64_MAX : declared_size;
    lzma_options.ext_flags = 0;
    lzma_options.ext_size_low = static_cast<uint32_t>(stream_size);
    lzma_options.ext_size_high = static_cast<uint32_t>(stream_size >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma_options},
                                   {LZMA_VLI_UNKNOWN, nullptr}};

    std::unique_ptr<LzmaDecoder> decoder(new (std::nothrow) LzmaDecoder);
    if (!decoder) {
        result = LIBRARY_NO_MEMORY;
        return nullptr;
    }
    const lzma_ret init = lzma_raw_decoder(&decoder->stream, filters);
    if (init != LZMA_OK) {
        result = init == LZMA_MEM_ERROR ? LIBRARY_NO_MEMORY : LIBRARY_BAD_DATA;
        return nullptr;
    }
    result = LIBRARY_OK;
    return decoder;
}

std::unique_ptr<LibraryDecoder> make_xz_decoder(int &result)
{
    std::unique_ptr<LzmaDecoder> decoder(new (std::nothrow) LzmaDecoder);
    if (!decoder) {
        result = LIBRARY_NO_MEMORY;
        return nullptr;
    }
    const lzma_ret init = lzma_stream_decoder(&decoder->stream, XZ_MEMORY_LIMIT, 0);
    if (init != LZMA_OK) {
        result = init == LZMA_MEM_ERROR ? LIBRARY_NO_MEMORY : LIBRARY_BAD_DATA;
        return nullptr;
    }
    result = LIBRARY_OK;
    return decoder;
}
#endif
