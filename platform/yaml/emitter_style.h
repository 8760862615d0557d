// How the YAML emitter writes a scalar: which styles can carry a text, the style it asks for and
// gets, and the texts of numbers and escapes. Internal to platform/yaml.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/text.h"
#include "platform/yaml/emitter_typing.h"

namespace platform::yaml::internal {

enum class Style { Plain, SingleQuoted, DoubleQuoted, Literal };

// The characters YAML 1.1 readers take for line breaks.
inline bool IsBreak(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The characters a YAML emitter may write raw: the printable set of YAML less the code points
// beyond the Basic Multilingual Plane, which are escaped (\U0001F600).
inline bool IsPrintable(char32_t c) {
  return c == '\n' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF);
}

// The code point at `i` of valid UTF-8, with ASCII taken directly.
inline text::CodePoint Decode(std::string_view value, std::size_t i) {
  const auto byte = static_cast<unsigned char>(value[i]);
  if (byte < 0x80) return {byte, 1, true};
  return text::DecodeAt(value, i);
}

struct Analysis {
  bool quiet = false;  // letters, digits and "_./-:" only, as Analyze allows them: ASCII, no blank
  bool ascii = true;   // no byte beyond ASCII: a column a byte
  bool multiline = false;
  bool plain_allowed = true;
  bool single_quoted_allowed = true;
  bool block_allowed = true;
};

// Which styles can carry the text faithfully.
Analysis Analyze(std::string_view value);

// Whether the text is ASCII letters only (the keys that need no natural sort).
inline bool IsLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The style a text is written in: `requested`, or the nearest one that carries it faithfully where
// it is.
inline Style Select(Style requested, const Analysis& a, std::string_view value, bool simple_key) {
  Style style = requested;
  if (simple_key && a.multiline) style = Style::DoubleQuoted;
  if (style == Style::Plain && (!a.plain_allowed || (value.empty() && simple_key)))
    style = Style::SingleQuoted;
  if (style == Style::SingleQuoted && !a.single_quoted_allowed) style = Style::DoubleQuoted;
  if (style == Style::Literal && (!a.block_allowed || simple_key)) style = Style::DoubleQuoted;
  return style;
}

// The style a string asks for before the checks of Select: a literal block for line breaks,
// double quotes when plain text would read back as another type.
inline Style Requested(std::string_view value, const Analysis& analysis) {
  if (!analysis.quiet && value.find('\n') != std::string_view::npos) return Style::Literal;
  return PlainReadsAsOtherType(value) ? Style::DoubleQuoted : Style::Plain;
}

// Shortest digits that read back; exponent form when the decimal exponent is below -4 or at
// least 6 (1e+06, 1.234567e+06, 1e-05), plain otherwise (123456, -0.25, 0.0001); .nan, .inf and
// -.inf.
std::string FormatNumber(double value);

// The escape for a character of a double-quoted scalar, without the backslash.
std::string Escape(char32_t c);

}  // namespace platform::yaml::internal
