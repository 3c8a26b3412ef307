// Raw-stream input of the decompressor fuzz targets.  An input is a 9-byte
// head followed by the compressed stream:
//   byte 0     bit 0: general purpose flag bit 1 (Implode: 8 KiB dictionary)
//              bit 1: general purpose flag bit 2 (Implode: three trees)
//              bit 2: line-end conversion of the output
//              bit 3: test only (the output is checked, not written)
//              bits 4-5: Reduce compression factor minus 1
//              bit 6: Deflate64 rather than Deflate (the inflate target)
//   bytes 1-4  uncompressed size, little-endian
//   bytes 5-8  compressed size, little-endian (may differ from the bytes
//              that follow, as in a damaged archive)
// run_codec_input() sets the member up the way member extraction does and
// calls the decompressor entry; the target's own file names the entry.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t CODEC_HEAD_SIZE = 9;

// entry runs the decompressor and returns its status (0 for entries that
// have none).  method is the compression method, or 2 for Reduce, whose
// factor then comes from the head.
int run_codec_input(const uint8_t *data, std::size_t size, unsigned method, int (*entry)());
