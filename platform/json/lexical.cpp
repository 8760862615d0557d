/*
 * Finds where a JSON string ends and turns its inside, escapes and all, into the text it stands
 * for. The two are separate passes: StringEnd only steps over escapes and reports whether it met
 * one, and Unescape resolves them. Neither validates, so the escapes must have been checked
 * before.
 */
#include "platform/json/lexical.h"

#include "platform/text/text.h"

namespace platform::json {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t StringEnd(std::string_view text, std::size_t at, bool* escaped) {
  ++at;
  for (;;) {
    at = text::RunEnd(text, at, StringStops, IsStringText);
    if (at >= text.size()) return at;
    if (text[at] == '"') return at + 1;
    if (text[at] != '\\') {
      ++at;  // a control: not in a checked string, and not its end
      continue;
    }
    if (escaped != nullptr) *escaped = true;
    at += 2;  // an escape: what follows the backslash is not a quote that ends the string
  }
}

int Hex4(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(p[i]);
    // -1 cannot be mistaken for a value, since four digits give 0 to 0xFFFF.
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void Unescape(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t backslash = raw.find('\\', i);
    if (backslash == std::string_view::npos) {
      out.append(raw, i);
      break;
    }
    out.append(raw, i, backslash - i);
    const char c = raw[backslash + 1];
    i = backslash + 2;
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t code = static_cast<char32_t>(Hex4(raw.data() + i));
        i += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const auto low = static_cast<char32_t>(Hex4(raw.data() + i + 2));
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        text::AppendUTF8(out, code);
        break;
      }
      default: out += c; break;  // '"', '\\' and '/'
    }
  }
}

}  // namespace platform::json
