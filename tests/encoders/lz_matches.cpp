// Greedy match finding for the Reduce and Implode encoders (lz_matches.h).
#include "lz_matches.h"

namespace kexenc
{

namespace
{
// Bounds the candidates that one find() follows down a chain, so a longer match further back can
// go unfound.
constexpr std::size_t CHAIN_DEPTH = 48;
}

// Input position p sits at index p + window_ of data_; head_ and chain_ hold such indexes, with -1
// as the end of a chain.
LzMatches::LzMatches(const Bytes &input, std::size_t window, std::size_t shortest,
                     std::size_t longest)
    : data_(window, 0), window_(window), shortest_(shortest), longest_(longest), head_(65536, -1),
      chain_(window + input.size(), -1)
{
    data_.insert(data_.end(), input.begin(), input.end());
}

// The source may run into the bytes being matched: with from = at - 1, a run of one byte value
// matches up to limit.
std::size_t LzMatches::extent(std::size_t at, std::size_t from, std::size_t limit) const
{
    std::size_t n = 0;
    while (n < limit && data_[from + n] == data_[at + n])
        ++n;
    return n;
}

void LzMatches::skip(std::size_t pos)
{
    std::size_t until = pos + window_;
    while (inserted_ < until && inserted_ + 1 < data_.size()) {
        unsigned key = data_[inserted_] | data_[inserted_ + 1] << 8;
        chain_[inserted_] = head_[key];
        head_[key] = static_cast<long>(inserted_);
        ++inserted_;
    }
    // The last byte of the data starts no two-byte key, so it counts as passed without entering a
    // chain.
    if (inserted_ < until)
        inserted_ = until;
}

LzMatch LzMatches::find(std::size_t pos)
{
    LzMatch best;
    std::size_t at = pos + window_;
    if (at + 1 >= data_.size())
        return best;
    std::size_t limit = data_.size() - at;
    if (limit > longest_)
        limit = longest_;
    auto consider = [&](std::size_t distance) {
        if (distance == 0 || distance > window_ || distance > at)
            return;
        std::size_t n = extent(at, at - distance, limit);
        if (n >= shortest_ && n > best.length) {
            best.length = n;
            best.distance = distance;
        }
    };
    unsigned key = data_[at] | data_[at + 1] << 8;
    std::size_t depth = 0;
    for (long from = head_[key]; from >= 0 && depth < CHAIN_DEPTH; from = chain_[from], ++depth) {
        std::size_t distance = at - static_cast<std::size_t>(from);
        // A chain runs from the newest position to older ones, so the rest would be farther still.
        if (distance > window_)
            break;
        consider(distance);
        if (best.length == limit)
            return best;
    }
    consider(1);
    consider(window_);
    return best;
}

} // namespace kexenc
