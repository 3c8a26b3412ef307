// The common part of the library methods: which of them this build reads,
// the loop that feeds a member's compressed bytes to its decoder and its
// output to the output stage, and the messages of a failed member.  Owns
// LibraryState.  Member extraction calls library_method_member.
#include "library_methods.h"

#include "../archive.h"
#include "../engine.h"
#include "../extract/output.h"
#include "../input.h"

LibraryState library = {0};

bool library_method_available(unsigned method)
{
#ifdef KEX_HAVE_BZIP2
    if (method == 12)
        return true;
#endif
#ifdef KEX_HAVE_LZMA
    if (method == 14 || method == 95)
        return true;
#endif
#ifdef KEX_HAVE_ZSTD
    if (method == 93)
        return true;
#endif
    (void)method;
    return false;
}

// The method's decoder, or nothing with the reason in result.
static std::unique_ptr<LibraryDecoder> make_decoder(unsigned method, int &result)
{
    result = LIBRARY_BAD_DATA;
    switch (method) {
#ifdef KEX_HAVE_BZIP2
    case 12:
        return make_bzip2_decoder(result);
#endif
#ifdef KEX_HAVE_LZMA
    case 14:
        // General purpose bit 1: the stream ends with an end marker.
        return make_lzma_decoder(result, archive.local.uncompressed_size,
                                 (archive.local.flags & 0x02) != 0);
    case 95:
        return make_xz_decoder(result);
#endif
#ifdef KEX_HAVE_ZSTD
    case 93:
        return make_zstd_decoder(result);
#endif
    default:
        return nullptr;
    }
}

// The next run of the member's compressed bytes, straight from the input
// block as the stored copy takes them: its start in *data and its length,
// 0 when the member's bytes are used up or the archive ended.  A byte that
// refills the block comes through spare.
static std::size_t next_compressed_run(const unsigned char *&data, unsigned char &spare)
{
    if (input.buffer_count > 0 && input.compressed_left > 0) {
        int32_t run = input.buffer_count;
        if (run > input.compressed_left)
            run = input.compressed_left;
        data = input.buffer_cursor;
        input.buffer_cursor += run;
        input.buffer_count -= run;
        input.compressed_left -= run;
        return static_cast<std::size_t>(run);
    }
    const int b = read_next_byte();
    if (b < 0)
        return 0;
    spare = static_cast<unsigned char>(b);
    data = &spare;
    return 1;
}

// Feeds the member to the decoder until its stream ends, its data fails,
// or its output passes the declared size.
static int run_decoder(LibraryDecoder &decoder)
{
    unsigned char *const window = output.history_window;
    const unsigned char *data = nullptr;
    std::size_t data_left = 0;
    unsigned char spare = 0;
    bool input_ended = false;
    while (output.disk_full_state == 0) {
        if (data_left == 0 && !input_ended) {
            data_left = next_compressed_run(data, spare);
            input_ended = data_left == 0;
        }
        // Room for one byte past the declared size at most: enough for the
        // size check to see a longer member, and a bomb stops there.
        std::size_t room = HISTORY_WINDOW_SIZE;
        const uint64_t allowed = output.output_limit - output.produced_size;
        if (allowed < room)
            room = static_cast<std::size_t>(allowed) + 1;
        const std::size_t data_before = data_left;
        unsigned char *target = window;
        const std::size_t room_before = room;
        const int result = decoder.step(data, data_left, target, room, input_ended);
        const std::size_t produced = room_before - room;
        if (produced > 0)
            write_output_block(window, static_cast<uint32_t>(produced), 0);
        if (result != LIBRARY_MORE)
            return result;
        if (output.produced_size > output.output_limit)
            return LIBRARY_OK; // the size check reports the member
        // A decoder that neither takes input nor gives output wants more
        // than the member holds.
        if (produced == 0 && data_left == data_before && (input_ended || room > 0))
            return LIBRARY_BAD_DATA;
    }
    return LIBRARY_OK;
}

// The method's name in messages.
static const char *method_label(unsigned method)
{
    switch (method) {
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstandard";
    default:
        return "XZ";
    }
}

int library_method_member(unsigned method, const char *name)
{
    library.requested_dictionary = 0;
    int result = LIBRARY_BAD_DATA;
    std::unique_ptr<LibraryDecoder> decoder = make_decoder(method, result);
    if (decoder)
        result = run_decoder(*decoder);
    decoder.reset();

    const char *label = method_label(method);
    const bool quiet = options.quiet_level > 0;
    switch (result) {
    case LIBRARY_OK:
        return ST_OK;
    case LIBRARY_NO_MEMORY:
        if (quiet)
            err_printf("  error:  not enough memory to decompress (%s) %s\n", label, name);
        else
            err_printf("\n  error:  not enough memory for %s operation\n", label);
        return ST_DECOMP_MEM;
    case LIBRARY_TOO_LARGE: {
        char asked_digits[24], limit_digits[24];
        const char *limit = decimal_digits(LIBRARY_DICTIONARY_LIMIT, limit_digits);
        const bool told = library.requested_dictionary != 0;
        const char *asked = decimal_digits(library.requested_dictionary, asked_digits);
        const char *what = method == 93 ? "window" : "dictionary";
        if (quiet)
            err_printf("  error:  %s %s%s%s%s above the limit of %s bytes: %s\n", label, what,
                       told ? " of " : "", told ? asked : "", told ? " bytes" : "", limit, name);
        else
            err_printf("\n  error:  %s %s%s%s%s above the limit of %s bytes\n", label, what,
                       told ? " of " : "", told ? asked : "", told ? " bytes" : "", limit);
        return ST_DECOMP_MEM;
    }
    default:
        if (quiet)
            err_printf("  error:  invalid compressed (%s) data for %s\n", label, name);
        else
            err_printf("\n  error:  invalid compressed data for %s format\n", label);
        return ST_ERR;
    }
}
