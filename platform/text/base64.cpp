/*
 * Converts between bytes and base64 text by regrouping bits, eight on one side and six on the
 * other. Decoding shifts digits through an accumulator and checks the padding against the number
 * of digits seen; encoding takes three bytes at a time and pads the rest.
 */
#include "platform/text/base64.h"

#include <fmt/format.h>

namespace platform::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Result<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned accumulator = 0;
  int bits = 0;
  std::size_t digits = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      // Padding may only follow two or three digits of a group, and only fill it up: "QQ" takes
      // two signs, "QUI" takes one.
      if (digits % 4 < 2 || padding > 4 - digits % 4) {
        return Fail(fmt::format("illegal base64 data at input byte {}", i));
      }
      continue;
    }
    int value = Value(c);
    if (value < 0 || padding > 0)
      return Fail(fmt::format("illegal base64 data at input byte {}", i));
    accumulator = (accumulator << 6) | static_cast<unsigned>(value);
    bits += 6;
    ++digits;
    // After a byte is taken, 0, 2 or 4 bits wait for the next digit. Older bits shift out of the
    // unsigned accumulator harmlessly, and the mask hides those still there.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((accumulator >> bits) & 0xff);
    }
  }
  // A lone last digit carries six bits, too few for a byte.
  if (digits % 4 == 1)
    return Fail(fmt::format("illegal base64 data at input byte {}", text.size()));
  // Padding that has begun must complete the group: "QQ=" fails, as 2 + 1 is not 4.
  if (padding > 0 && digits % 4 + padding != 4) {
    return Fail(fmt::format("illegal base64 data at input byte {}", text.size()));
  }
  return out;
}

std::string EncodeBase64(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
            kAlphabet[n & 63]};
  }
  std::size_t rest = data.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero: "A" is 0x410000, whose top two digits are both 16,
    // giving "QQ==".
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace platform::text
