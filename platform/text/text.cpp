/*
 * Walks UTF-8 text to classify, escape, trim, split, measure and convert it. The walkers share one
 * step: DecodeAt yields a code point with its length, and reports a malformed sequence as one
 * invalid byte, so a loop always advances and its caller picks the treatment of bad input, such as
 * an escape, U+FFFD or a plain copy. Character classes, upper case and widths beyond ASCII come
 * from utf8proc. The functions keep no state between calls. Trimming returns views into the
 * caller's text, which must outlive them.
 */
#include "platform/text/text.h"

#include <cstdint>
#include <cstring>

#include <utf8proc.h>

namespace platform::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first, with leading zeros. For 0x1B and two digits the
// shifts are 4 and 0, which gives "1b".
void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The one-letter escape of a control character (\n ...), or nullptr.
const char* ShortEscape(char32_t c) {
  switch (c) {
    case U'\a': return "\\a";
    case U'\b': return "\\b";
    case U'\f': return "\\f";
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    case U'\v': return "\\v";
    default: return nullptr;
  }
}

}  // namespace

bool IsLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}

bool IsDigit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

// Separator categories are not in the list, so U+00A0 and U+2028 are unprintable. The ASCII blank
// is a separator too and passes only through the first test.
bool IsPrint(char32_t c) {
  if (c == U' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO: return true;
    default: return false;
  }
}

CodePoint DecodeAt(std::string_view s, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data() + offset);
  utf8proc_int32_t value = 0;
  utf8proc_ssize_t length =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(s.size() - offset), &value);
  // A length of 1 lets callers step past the bad byte. Text may hold a genuine U+FFFD, so callers
  // must go by `valid`, not by the value.
  if (length <= 0 || value < 0) return {0xFFFD, 1, false};
  return {static_cast<char32_t>(value), static_cast<std::size_t>(length), true};
}

// The lead byte holds the highest bits and each later byte six more: U+00E9 becomes 0xC0 | 0x03
// and 0x80 | 0x29, the bytes C3 A9. The value is not checked, so it must be a code point that
// UTF-8 can encode.
void AppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Runs of ASCII, eight bytes at a time.
    std::uint64_t word;
    // The size test has to come first because the copy reads eight bytes; memcpy also allows any
    // alignment. One high bit in the word means a non-ASCII byte, and the steps below then handle
    // a single character.
    if (i + 8 <= s.size() &&
        (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    CodePoint cp = DecodeAt(s, i);
    if (!cp.valid) return false;
    i += cp.length;
  }
  return true;
}

std::size_t IncompleteUTF8Tail(std::string_view s) {
  // The earliest of the last three bytes that begins a character needing more bytes than follow.
  const std::size_t from = s.size() < 3 ? 0 : s.size() - 3;
  for (std::size_t i = from; i < s.size(); ++i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // Continuation bytes (0x80 to 0xBF) count as length 1 and so never seem cut off. For
    // "a\xE6\x97" the lead 0xE6 needs 3 bytes but 2 remain, so the result is 2.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > s.size() - i) return s.size() - i;
  }
  return 0;
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    CodePoint cp = DecodeAt(s, i);
    if (cp.valid) {
      out.append(s.substr(i, cp.length));
    } else {
      // One replacement for each bad byte: a three-byte character cut after its second byte gives
      // two.
      AppendUTF8(out, 0xFFFD);
    }
    i += cp.length;
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    CodePoint cp = DecodeAt(s, i);
    if (!cp.valid) {
      out += "\\x";
      // The byte is taken from the text, since `cp.value` is only U+FFFD here.
      AppendHex(out, static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    char32_t c = cp.value;
    i += cp.length;
    if (c == U'"' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsPrint(c)) {
      AppendUTF8(out, c);
    } else {
      if (const char* escape = ShortEscape(c)) {
        out += escape;
      } else if (c < U' ' || c == 0x7F) {
        out += "\\x";
        AppendHex(out, c, 2);
      } else if (c < 0x10000) {
        out += "\\u";
        AppendHex(out, c, 4);
      } else {
        out += "\\U";
        AppendHex(out, c, 8);
      }
    }
  }
  out += '"';
  return out;
}

std::string EscapeControls(std::string_view s) {
  std::string out;
  AppendEscapedControls(out, s);
  return out;
}

void AppendEscapedControls(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Printable ASCII is copied a run at a time.
    std::size_t run = i;
    // Stops at controls, DEL and all bytes from 0x80 on, which need decoding. The run may be
    // empty.
    while (run < s.size() && static_cast<unsigned char>(s[run]) >= 0x20 &&
           static_cast<unsigned char>(s[run]) < 0x7F)
      ++run;
    out.append(s, i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto byte = static_cast<unsigned char>(s[i]);
    CodePoint cp = DecodeAt(s, i);
    if (!cp.valid) {
      out += "\\x";
      AppendHex(out, byte, 2);
      i += 1;
      continue;
    }
    i += cp.length;
    char32_t c = cp.value;
    if (const char* escape = ShortEscape(c)) {
      out += escape;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      AppendHex(out, c, 2);
    } else if (c >= 0x80 && c <= 0x9F) {
      // C1 controls are valid two-byte characters in UTF-8 (U+009B is C2 9B), so only the decoded
      // value reveals them.
      out += "\\u";
      AppendHex(out, c, 4);
    } else {
      AppendUTF8(out, c);
    }
  }
}

bool IsSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimLeftSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    CodePoint cp = DecodeAt(s, i);
    // A malformed byte counts as text and ends the trimming.
    if (!cp.valid || !IsSpace(cp.value)) break;
    i += cp.length;
  }
  return s.substr(i);
}

std::string_view TrimRightSpace(std::string_view s) {
  // Walk forward so multi-byte white space at the end is recognised.
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    CodePoint cp = DecodeAt(s, i);
    i += cp.length;
    // `end` moves past each character that is not white space, so blanks inside the text are kept.
    // It stays 0 when there are only blanks, and the result is empty.
    if (!cp.valid || !IsSpace(cp.value)) end = i;
  }
  return s.substr(0, end);
}

std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < s.size();) {
    CodePoint cp = DecodeAt(s, i);
    if (cp.valid && IsSpace(cp.value)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      current.clear();
    } else {
      current.append(s.substr(i, cp.length));
    }
    i += cp.length;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::size_t DisplayWidth(std::string_view s) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < s.size();) {
    // The search for the final byte starts after '[', which itself lies in the range 0x40 to 0x7E.
    // In "\x1b[1mbold" it stops at 'm', and counting resumes at 'b'.
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      // Skip a control sequence: parameters and intermediates up to the final byte.
      std::size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
      // A sequence without a final byte takes the rest of the text, which then adds no width.
      i = j < s.size() ? j + 1 : j;
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      // Printable ASCII takes one column; control characters none.
      width += (byte >= 0x20 && byte != 0x7F) ? 1 : 0;
      ++i;
      continue;
    }
    CodePoint cp = DecodeAt(s, i);
    i += cp.length;
    if (!cp.valid) {
      width += 1;
      continue;
    }
    // Widths are added per code point: "e" followed by U+0301 gives 1 + 0.
    int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp.value));
    if (w > 0) width += static_cast<std::size_t>(w);
  }
  return width;
}

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) i += DecodeAt(s, i).length;
  return count;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

std::string ToLower(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte characters lie outside 'A' to 'Z', so they stay intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    CodePoint cp = DecodeAt(s, i);
    if (cp.valid) {
      // The upper-case form may take a different number of bytes, so the result is built anew
      // instead of in place. Malformed bytes are copied unchanged.
      AppendUTF8(out,
                 static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp.value))));
    } else {
      out += s[i];
    }
    i += cp.length;
  }
  return out;
}

}  // namespace platform::text
