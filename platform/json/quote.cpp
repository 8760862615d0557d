#include "platform/json/quote.h"

#include <cstdint>

#include "platform/text/byte_runs.h"
#include "platform/text/text.h"

namespace platform::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII that is copied as it is. `<`, `>` and `&` are escaped so that the text is safe to embed
// in HTML; controls, quotes and backslashes must be.
constexpr bool IsPlain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\' && byte != '<' && byte != '>' &&
         byte != '&';
}

// The bytes of `word` that are not IsPlain (as text::RunEnd takes them).
std::uint64_t QuoteStops(std::uint64_t word) {
  return text::BytesEqual(word, '"') | text::BytesEqual(word, '\\') | text::BytesEqual(word, '<') |
         text::BytesEqual(word, '>') | text::BytesEqual(word, '&') | text::BytesBelow(word, 0x20) |
         text::BytesFrom(word, 0x80);
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t start = 0;  // first byte not yet copied
  for (std::size_t i = 0;;) {
    // Runs of bytes that are copied as they are.
    i = text::RunEnd(text, i, QuoteStops, IsPlain);
    if (i >= text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.append(text, start, i - start);
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
      }
      start = ++i;
      continue;
    }
    const text::CodePoint cp = text::DecodeAt(text, i);
    if (!cp.valid) {
      out.append(text, start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // JavaScript reads these two as line ends inside string literals.
    if (cp.value == 0x2028 || cp.value == 0x2029) {
      out.append(text, start, i - start);
      out += cp.value == 0x2028 ? "\\u2028" : "\\u2029";
      i += cp.length;
      start = i;
      continue;
    }
    i += cp.length;
  }
  out.append(text, start);
  out += '"';
}

std::size_t PlainRunEnd(std::string_view text, std::size_t at) {
  return text::RunEnd(text, at, QuoteStops, IsPlain);
}

}  // namespace platform::json
