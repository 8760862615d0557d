// Text helpers shared by every layer: quoting, Unicode white space, UTF-8 walking and display
// width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Printable: letters, marks, numbers, punctuation, symbols and the ASCII blank. Other white space,
// controls, format characters, private-use, surrogate and unassigned code points are not.
bool IsPrint(char32_t c);
// A letter (Unicode categories Lu, Ll, Lt, Lm, Lo).
bool IsLetter(char32_t c);
// A decimal digit of any script (Unicode category Nd).
bool IsDigit(char32_t c);

// Double quotes around the text, backslash escapes for quotes, backslashes and unprintable
// characters (\a \b \f \n \r \t \v, \xNN for other controls and invalid bytes, \uNNNN, \UNNNNNNNN).
std::string Quote(std::string_view s);

// Text from outside (a service, a file) made safe to print on a terminal: every control character
// (C0, DEL, C1) is written as an escape (\n, \t, \x1b, \u0085, ...) and every malformed byte as
// \xNN, so it can neither start a terminal control sequence nor break a line. Everything else,
// quotes and backslashes included, stays as it is.
std::string EscapeControls(std::string_view s);
// The same, appended to `out`.
void AppendEscapedControls(std::string& out, std::string_view s);

// One decoded code point. `valid` is false for a malformed sequence, which then spans one byte.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
  bool valid = false;
};
// Decodes the code point that starts at `offset` (offset < s.size()).
CodePoint DecodeAt(std::string_view s, std::size_t offset);
void AppendUTF8(std::string& out, char32_t code_point);
bool IsValidUTF8(std::string_view s);
// The bytes at the end of `s` that begin a character without all of its bytes (at most three):
// text read in pieces checks them with the next piece.
std::size_t IncompleteUTF8Tail(std::string_view s);
// Replaces each malformed byte sequence by U+FFFD.
std::string ToValidUTF8(std::string_view s);

// Unicode White_Space property.
bool IsSpace(char32_t c);
std::string_view TrimSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
std::string_view TrimLeftSpace(std::string_view s);
// Splits at runs of Unicode white space; never yields empty words.
std::vector<std::string> Fields(std::string_view s);

// Display width in terminal columns: East Asian wide characters count two, combining marks and
// ANSI escape sequences (ESC [ ... letter) none.
std::size_t DisplayWidth(std::string_view s);
// Number of code points (malformed bytes count one each).
std::size_t CharCount(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);
std::string ToLower(std::string_view ascii);
std::string ToUpper(std::string_view s);

}  // namespace platform::text
