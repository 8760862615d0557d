#include "platform/yaml/emitter_style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/json/number.h"
#include "platform/text/byte_runs.h"

namespace platform::yaml::internal {
namespace {

// Letters, digits and "_./", "-" after the first character and ":" before the last: text made
// only of these has no indicator, blank, break or special character, so every style can carry it.
bool IsQuietText(std::string_view value) {
  static const auto kQuiet = [] {
    std::array<bool, 256> quiet{};
    for (int c = 0; c < 256; ++c) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      quiet[c] = alnum || c == '_' || c == '.' || c == '/' || c == '-' || c == ':';
    }
    return quiet;
  }();
  if (value.front() == '-' || value.back() == ':') return false;
  for (char c : value) {
    if (!kQuiet[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool IsInertAscii(char c) { return c > ' ' && c < 0x7F && c != ':' && c != '#'; }

// The bytes of `word` that are not IsInertAscii (as text::RunEnd takes them).
std::uint64_t NotInert(std::uint64_t word) {
  return text::BytesBelow(word, 0x21) | text::BytesFrom(word, 0x7F) | text::BytesEqual(word, ':') |
         text::BytesEqual(word, '#');
}

// The end of the run of IsInertAscii bytes that starts at `i`.
std::size_t InertRunEnd(std::string_view value, std::size_t i) {
  return text::RunEnd(value, i, NotInert, [](unsigned char c) { return IsInertAscii(c); });
}

void AppendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

Analysis Analyze(std::string_view value) {
  Analysis a;
  if (value.empty()) {
    a.block_allowed = false;
    return a;
  }
  if (IsQuietText(value)) {
    a.quiet = true;
    a.plain_allowed = !value.starts_with("...");
    return a;
  }
  bool indicators = value.starts_with("---") || value.starts_with("...");
  bool line_breaks = false, special = false;
  bool leading_space = false, leading_break = false, trailing_space = false, trailing_break = false;
  bool break_space = false, space_break = false;
  bool preceded_by_whitespace = true, previous_space = false, previous_break = false;
  for (std::size_t i = 0; i < value.size();) {
    // A run of printable ASCII other than blanks, ':' and '#' past the first character changes
    // nothing but what the last character was.
    if (i > 0 && IsInertAscii(value[i])) {
      i = InertRunEnd(value, i + 1);
      preceded_by_whitespace = previous_space = previous_break = false;
      continue;
    }
    // A blank past the first character: only what it says about the blanks around it counts.
    if (i > 0 && value[i] == ' ') {
      trailing_space = trailing_space || i + 1 == value.size();
      break_space = break_space || previous_break;
      previous_space = true;
      previous_break = false;
      preceded_by_whitespace = true;
      ++i;
      continue;
    }
    const text::CodePoint cp = Decode(value, i);
    const char32_t c = cp.value;
    if (c >= 0x80) a.ascii = false;
    const std::size_t next = i + cp.length;
    const bool last = next >= value.size();
    const bool followed_by_whitespace = last || value[next] == ' ' || value[next] == '\t';
    if (i == 0) {
      switch (c) {
        case '#':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '&':
        case '*':
        case '!':
        case '|':
        case '>':
        case '\'':
        case '"':
        case '%':
        case '@':
        case '`': indicators = true; break;
        case '?':
        case ':':
        case '-':
          if (followed_by_whitespace) indicators = true;
          break;
        default: break;
      }
    } else if ((c == ':' && followed_by_whitespace) || (c == '#' && preceded_by_whitespace)) {
      indicators = true;
    }
    // Tabs and other controls are escaped; so are the line and paragraph separators, which
    // YAML 1.1 readers take for line breaks and YAML 1.2 readers for text.
    if (!IsPrintable(c) || c == 0x2028 || c == 0x2029) special = true;
    if (c == ' ') {
      leading_space = leading_space || i == 0;
      trailing_space = trailing_space || last;
      break_space = break_space || previous_break;
      previous_space = true;
      previous_break = false;
    } else if (IsBreak(c)) {
      line_breaks = true;
      leading_break = leading_break || i == 0;
      trailing_break = trailing_break || last;
      space_break = space_break || previous_space;
      previous_space = false;
      previous_break = true;
    } else {
      previous_space = previous_break = false;
    }
    preceded_by_whitespace = c == ' ' || c == '\t' || c == 0 || IsBreak(c);
    i = next;
  }
  a.multiline = line_breaks;
  if (leading_space || leading_break || trailing_space || trailing_break) a.plain_allowed = false;
  // A literal block would lose trailing blanks of its last line.
  if (trailing_space) a.block_allowed = false;
  if (break_space) a.plain_allowed = a.single_quoted_allowed = false;
  if (space_break || special) a.plain_allowed = a.single_quoted_allowed = a.block_allowed = false;
  if (line_breaks || indicators) a.plain_allowed = false;
  return a;
}

std::string FormatNumber(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  std::string out;
  json::AppendGeneralNumber(out, value);
  return out;
}

std::string Escape(char32_t c) {
  switch (c) {
    case 0x00: return "0";
    case 0x07: return "a";
    case 0x08: return "b";
    case 0x09: return "t";
    case 0x0A: return "n";
    case 0x0B: return "v";
    case 0x0C: return "f";
    case 0x0D: return "r";
    case 0x1B: return "e";
    case 0x22: return "\"";
    case 0x5C: return "\\";
    case 0x85: return "N";
    case 0x2028: return "L";
    case 0x2029: return "P";
    default: break;
  }
  std::string out;
  if (c <= 0xFF) {
    out += 'x';
    AppendHex(out, c, 2);
  } else if (c <= 0xFFFF) {
    out += 'u';
    AppendHex(out, c, 4);
  } else {
    out += 'U';
    AppendHex(out, c, 8);
  }
  return out;
}

}  // namespace platform::yaml::internal
