// Runs of ordinary bytes in a text, found eight bytes at a time: the scanners of JSON strings, of
// text to quote and of YAML scalars each stop at a few kinds of byte and pass over the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::text {

// Each of these marks, in the high bit of each byte of a word, the bytes that are of some kind.
// Bytes above a marked one may be marked wrongly (borrows); the lowest mark is always right, and
// RunEnd uses only the lowest.
inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080ULL;

// Bytes equal to `c`.
inline std::uint64_t BytesEqual(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (kByteOnes * static_cast<unsigned char>(c));
  return (x - kByteOnes) & ~x & kByteHighs;
}

// Bytes below `limit` (at most 0x80).
inline std::uint64_t BytesBelow(std::uint64_t word, unsigned char limit) {
  return (word - kByteOnes * limit) & ~word & kByteHighs;
}

// Bytes from `limit` on (0x01 to 0x80).
inline std::uint64_t BytesFrom(std::uint64_t word, unsigned char limit) {
  return (((word & ~kByteHighs) + kByteOnes * (0x80 - limit)) | word) & kByteHighs;
}

// The end of the run that starts at `at` of bytes that `marks` (on a word) does not mark and
// `ordinary` (on a byte) takes: eight bytes a step, the last few one by one. The two must agree.
template <class Marks, class Ordinary>
std::size_t RunEnd(std::string_view text, std::size_t at, Marks marks, Ordinary ordinary) {
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (const std::uint64_t marked = marks(word); marked != 0)
      return at + static_cast<std::size_t>(__builtin_ctzll(marked)) / 8;
    at += 8;
  }
  while (at < text.size() && ordinary(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace platform::text
