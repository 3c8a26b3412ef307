// The match finder that the Reduce and Implode encoders share: greedy
// longest matches over a window, with hash chains of two-byte prefixes and
// the nearest and farthest distances always tried.  The data is taken as
// preceded by a window of zero bytes, which both formats promise for a
// copy that reaches before the first byte, so such copies are found too.
#pragma once

#include <cstddef>
#include <vector>

#include "encoders.h"

namespace kexenc
{

struct LzMatch {
    std::size_t length = 0; // 0: none of at least the shortest length
    std::size_t distance = 0;
};

class LzMatches
{
  public:
    LzMatches(const Bytes &input, std::size_t window, std::size_t shortest, std::size_t longest);
    // The longest match for the bytes at input position pos; every earlier
    // position must have been passed with skip().
    LzMatch find(std::size_t pos);
    // Records the positions up to (not including) pos as match sources.
    void skip(std::size_t pos);

  private:
    std::size_t extent(std::size_t at, std::size_t from, std::size_t limit) const;

    Bytes data_; // window zeros, then the input
    std::size_t window_, shortest_, longest_, inserted_ = 0;
    std::vector<long> head_, chain_;
};

} // namespace kexenc
