// The small pieces of JSON's text that the index reads and resolves: blanks, numbers, strings and
// their escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::json {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number may hold.
inline bool IsNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Marks, in the high bit of each byte, the bytes of `word` that end or escape a string's run of
// plain text: '"', '\\' and controls. Bytes above a marked one may be marked wrongly (borrows);
// the lowest mark is always right, and only the lowest is used.
inline std::uint64_t StringStops(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
          ((word - kOnes * 0x20) & ~word)) &
         kHighs;
}

// One past the closing quote of the string that starts at `at` (a checked string); `escaped`, when
// given, tells whether it holds an escape.
std::size_t StringEnd(std::string_view text, std::size_t at, bool* escaped = nullptr);

// The four hex digits at `p` (which has at least four bytes), or -1.
int Hex4(const char* p);

// The unescaped text of a string's inside (its escapes already checked).
void Unescape(std::string_view raw, std::string& out);

}  // namespace platform::json
