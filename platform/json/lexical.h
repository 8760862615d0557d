// The small pieces of JSON's text that the index reads and resolves: blanks, numbers, strings and
// their escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/byte_runs.h"

namespace platform::json {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number may hold.
inline bool IsNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether a byte of a string is plain text: not its end, an escape or a control.
inline bool IsStringText(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

// The bytes of `word` that are not IsStringText (as text::RunEnd takes them).
inline std::uint64_t StringStops(std::uint64_t word) {
  return text::BytesEqual(word, '"') | text::BytesEqual(word, '\\') | text::BytesBelow(word, 0x20);
}

// One past the closing quote of the string that starts at `at` (a checked string); `escaped`, when
// given, tells whether it holds an escape.
std::size_t StringEnd(std::string_view text, std::size_t at, bool* escaped = nullptr);

// The four hex digits at `p` (which has at least four bytes), or -1.
int Hex4(const char* p);

// The unescaped text of a string's inside (its escapes already checked).
void Unescape(std::string_view raw, std::string& out);

}  // namespace platform::json
