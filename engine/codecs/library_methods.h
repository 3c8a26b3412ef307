// The methods decoded through Debian's reference libraries: bzip2 (method
// 12, libbz2), LZMA (14) and XZ (95, both liblzma) and Zstandard (93,
// libzstd).  Each library is optional: a build without it does not read
// its method, and the member check passes such members over as before.
//
// library_method_member() runs one member's compressed bytes through the
// method's decoder into the history window and hands every block to
// write_output_block, so the CRC-32, the line-end conversion and the
// declared-size check are the output stage's as for every other method.
// The decoder is given room for one byte past the declared size at most:
// a member that claims a small size and holds a large stream stops there.
// Member extraction calls it; each adapter (bzip2_method.cpp,
// lzma_method.cpp, zstd_method.cpp) makes its decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The largest dictionary (LZMA, XZ) or window (Zstandard) the engine
// grants a member; XZ's decoder may take this much plus its fixed part.
// 128 MiB is more than the highest presets of the usual writers ask for
// (64 MiB for LZMA and XZ; Zstandard's levels stay within it).
constexpr uint64_t LIBRARY_DICTIONARY_LIMIT = uint64_t{1} << 27;

// The version a member of these methods may need: 6.3, which names LZMA,
// XZ and Zstandard (bzip2 asks for 4.6).
constexpr unsigned LIBRARY_METHOD_VERSION = 63;

enum LibraryResult {
    LIBRARY_OK = 0,        // the stream ended
    LIBRARY_MORE = 1,      // from step(): not ended yet
    LIBRARY_BAD_DATA = 2,  // damaged or truncated data
    LIBRARY_NO_MEMORY = 3, // the library could not get its memory
    LIBRARY_TOO_LARGE = 4, // the dictionary or window is above the limit
};

// One member's decoder.  step() decodes from input (input_left bytes) into
// target (room bytes), moving both forward; input_ended tells that the
// member's compressed bytes are used up, so nothing more will come.
class LibraryDecoder
{
  public:
    virtual ~LibraryDecoder() = default;
    virtual int step(const unsigned char *&input, std::size_t &input_left, unsigned char *&target,
                     std::size_t &room, bool input_ended) = 0;
};

struct LibraryState {
    // The dictionary or window size a refused member asked for (0 when the
    // library does not tell).
    uint64_t requested_dictionary;
};
extern LibraryState library;

// True when this build reads the method through a library.
bool library_method_available(unsigned method);

// Decodes the current member (archive.local) of such a method; prints the
// message of a failure and returns the member's status (ST_OK, ST_ERR, or
// ST_DECOMP_MEM).  name is the member's name as messages show it.
int library_method_member(unsigned method, const char *name);

// The adapters.  Each returns its decoder, or nothing with the reason in
// result.  The LZMA adapter reads the method's own header (version,
// properties size, properties) from the member's bytes first.
std::unique_ptr<LibraryDecoder> make_bzip2_decoder(int &result);
std::unique_ptr<LibraryDecoder> make_lzma_decoder(int &result, uint64_t declared_size,
                                                  bool end_marker);
std::unique_ptr<LibraryDecoder> make_xz_decoder(int &result);
std::unique_ptr<LibraryDecoder> make_zstd_decoder(int &result);
