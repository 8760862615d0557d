// Natural order of mapping keys.
#pragma once

#include <string>
#include <vector>

namespace platform::yaml::internal {

// Keys as code points.
using Key = std::u32string;

// At the first differing character: two letters compare by code point; a letter against another
// character puts the other first, unless the equal characters just before were digits, in which
// case the letter comes first; runs of digits compare by numeric value, then by length. A proper
// prefix comes first.
bool NaturalLess(const Key& a, const Key& b);

// Sorts indexes into `keys` by NaturalLess, stably. Safe with any comparison outcome (the order
// above is not guaranteed to be transitive for every mix of digits and marks).
std::vector<std::size_t> NaturalOrder(const std::vector<Key>& keys);

}  // namespace platform::yaml::internal
