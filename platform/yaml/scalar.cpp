/*
 * Works out which type a YAML scalar has and stores its value in the field for that type. Plain
 * untagged text is offered to the null and bool spellings, then to the integer, float and
 * timestamp readers; each returns nullopt to pass it on, and what none of them takes stays text. A
 * tag with the YAML prefix picks one reader instead, and a value that does not fit its tag falls
 * back to text, so a mismatch is never reported as an error.
 */
#include "platform/yaml/scalar.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace platform::yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

ScalarValue Text(std::string_view text) {
  ScalarValue v;
  v.type = ScalarType::String;
  v.text = std::string(text);
  return v;
}

std::optional<ScalarValue> ResolveNullOrBool(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    ScalarValue v;
    v.type = ScalarType::Null;
    return v;
  }
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    ScalarValue v;
    v.type = ScalarType::Bool;
    v.boolean = s[0] == 't' || s[0] == 'T';
    return v;
  }
  return std::nullopt;
}

// A decimal integer too large for 64 bits keeps its digits, so that it reaches a request body
// unchanged.
ScalarValue BigInt(bool negative, std::string_view digits) {
  ScalarValue v;
  v.type = ScalarType::BigInt;
  if (negative) v.text += '-';
  // Callers come here only with a magnitude beyond the 64-bit range, so a nonzero digit exists;
  // with zeros alone the search would give npos and substr would throw. The digits
  // "0018446744073709551616" become "18446744073709551616".
  v.text += digits.substr(digits.find_first_not_of('0'));
  v.floating = std::strtod(v.text.c_str(), nullptr);
  return v;
}

std::optional<ScalarValue> ResolveInt(std::string_view s) {
  bool negative = false;
  std::string_view rest = s;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" is too short for a prefix, stays in base 10 and fails on the 'x'. A leading zero
  // alone does not mean octal: "010" is 10.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
    base = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
    rest.remove_prefix(2);
  }
  std::string digits;
  for (char c : rest) {
    if (c == '_') continue;
    // 99 lies above every base, so the check below refuses stray characters and out-of-base digits
    // alike. In "1e3" the 'e' gives 14, which is no decimal digit, and the text goes on to
    // ResolveFloat.
    int d = IsDigit(c)               ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : 99;
    if (d >= base) return std::nullopt;
    digits += c;
  }
  // In base 10 the first character after the sign must be a digit, so "_1" is refused while "0x_1"
  // passes. Testing digits first ensures that rest is not empty when front() is read.
  if (digits.empty() || (base == 10 && !IsDigit(rest.front()))) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // Only decimal overflow becomes BigInt; a hex, octal or binary value beyond 64 bits is refused
  // and ends up as text.
  if (ec == std::errc::result_out_of_range && base == 10) return BigInt(negative, digits);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  ScalarValue v;
  if (!negative &&
      magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    v.type = ScalarType::Uint;
    v.unsigned_integer = magnitude;
    return v;
  }
  // The negative side reaches one further: -9223372036854775808 is still an Int,
  // -9223372036854775809 a BigInt.
  if (negative &&
      magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    if (base == 10) return BigInt(negative, digits);
    return std::nullopt;
  }
  v.type = ScalarType::Int;
  // Negating as unsigned avoids signed overflow: for 2^63, 0 - magnitude wraps to 2^63 again, and
  // the cast gives the smallest int64.
  v.integer =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return v;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, underscores between digits ignored,
// plus the .inf and .nan spellings.
std::optional<ScalarValue> ResolveFloat(std::string_view s) {
  ScalarValue v;
  v.type = ScalarType::Float;
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    v.floating = negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
    return v;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    v.floating = std::numeric_limits<double>::quiet_NaN();
    return v;
  }
  std::string plain;
  for (char c : s)
    if (c != '_') plain += c;
  std::size_t i = 0;
  if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < plain.size() && IsDigit(plain[i])) ++i, ++int_digits;
  if (i < plain.size() && plain[i] == '.') {
    ++i;
    while (i < plain.size() && IsDigit(plain[i])) ++i, ++frac_digits;
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  } else if (int_digits == 0) {
    return std::nullopt;
  }
  if (i < plain.size() && (plain[i] == 'e' || plain[i] == 'E')) {
    ++i;
    if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < plain.size() && IsDigit(plain[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Leftover characters refuse the text, so "2006-01-02" stops at its first '-' and can go on to
  // ResolveTimestamp. The scan also keeps strtod from taking forms of its own, such as hex floats.
  if (i != plain.size()) return std::nullopt;
  // strtod does not reset errno on success, so an old ERANGE must be cleared first. "1e400"
  // overflows to infinity and is refused, while an underflow such as "1e-400" is kept.
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(plain.c_str(), &end);
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;  // out of range reads as text
  v.floating = value;
  return v;
}

// Reads 1 to `max` digits.
bool Digits(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, int& out) {
  std::size_t start = i;
  out = 0;
  while (i < s.size() && i - start < max && IsDigit(s[i])) out = out * 10 + (s[i++] - '0');
  return i - start >= min;
}

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// Accepts "2006-1-2", "2006-1-2 15:4:5[.frac]" (UTC) and "2006-1-2T15:4:5[.frac](Z|±hh:mm)"
// (also with a lower-case t), as the common YAML readers do.
std::optional<ScalarValue> ResolveTimestamp(std::string_view s) {
  std::size_t i = 0;
  int year = 0, month = 0, day = 0;
  if (!Digits(s, i, 4, 4, year) || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  if (!Digits(s, i, 1, 2, month) || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  if (!Digits(s, i, 1, 2, day)) return std::nullopt;
  // The month is checked before DaysIn runs, which keeps its table index in range. "2023-02-29" is
  // refused and so stays text.
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(month, year)) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  std::string fraction;
  std::string zone = "Z";
  if (i < s.size()) {
    char separator = s[i];
    if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
    ++i;
    if (!Digits(s, i, 1, 2, hour) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!Digits(s, i, 1, 2, minute) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!Digits(s, i, 1, 2, second)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && IsDigit(s[i + 1])) {
      ++i;
      while (i < s.size() && IsDigit(s[i])) fraction += s[i++];
      // Digits past the ninth are cut, not rounded, then trailing zeros go: ".120" becomes ".12",
      // and ".000" leaves no fraction at all.
      if (fraction.size() > 9) fraction.resize(9);
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    if (separator == ' ') {
      if (i != s.size()) return std::nullopt;
    } else {
      if (i >= s.size()) return std::nullopt;
      if (s[i] == 'Z') {
        ++i;
      } else if (s[i] == '+' || s[i] == '-') {
        char sign = s[i++];
        int zh = 0, zm = 0;
        if (!Digits(s, i, 2, 2, zh) || i >= s.size() || s[i] != ':') return std::nullopt;
        ++i;
        if (!Digits(s, i, 2, 2, zm) || zh > 24 || zm > 60) return std::nullopt;
        // A zero offset of either sign stays "Z"; others are kept as an offset, not shifted to
        // UTC.
        if (zh != 0 || zm != 0) zone = fmt::format("{}{:02}:{:02}", sign, zh, zm);
      } else {
        return std::nullopt;
      }
      if (i != s.size()) return std::nullopt;
    }
  }
  ScalarValue v;
  v.type = ScalarType::Timestamp;
  // "2006-1-2 15:4:5.50" gives "2006-01-02T15:04:05.5Z", and a date alone gets midnight UTC.
  v.text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{}", year, month, day, hour, minute,
                       second, fraction.empty() ? "" : ".", fraction, zone);
  return v;
}

}  // namespace

ScalarValue ResolvePlain(std::string_view text) {
  if (auto v = ResolveNullOrBool(text)) return *v;
  if (!text.empty()) {
    char first = text.front();
    // Besides saving work, this gate matters for "_1", which ResolveFloat would read as 1 once the
    // underscore is dropped. Integers are tried before floats because the float grammar takes "12"
    // as well.
    if (IsDigit(first) || first == '-' || first == '+' || first == '.') {
      if (auto v = ResolveInt(text)) return *v;
      if (auto v = ResolveFloat(text)) return *v;
      if (auto v = ResolveTimestamp(text)) return *v;
    }
  }
  return Text(text);
}

ScalarValue ResolveScalar(const Node& node) {
  if (!node.tag.empty()) {
    if (!node.tag.starts_with(kTagPrefix)) return Text(node.value);
    std::string_view kind = std::string_view(node.tag).substr(kTagPrefix.size());
    std::optional<ScalarValue> typed;
    if (kind == "null") {
      ScalarValue v;
      v.type = ScalarType::Null;
      return v;
    }
    if (kind == "bool") typed = ResolveNullOrBool(node.value);
    if (kind == "int") typed = ResolveInt(node.value);
    if (kind == "float") {
      typed = ResolveFloat(node.value);
      if (!typed) {
        // ResolveFloat has already taken plain decimals, so this serves prefixed forms: "0x10"
        // becomes 16.0. A BigInt gets here only when a double cannot hold its range, and it stays
        // text.
        if (auto i = ResolveInt(node.value); i && i->type != ScalarType::BigInt) {
          ScalarValue v;
          v.type = ScalarType::Float;
          v.floating = i->type == ScalarType::Uint ? static_cast<double>(i->unsigned_integer)
                                                   : static_cast<double>(i->integer);
          typed = v;
        }
      }
    }
    if (kind == "timestamp") typed = ResolveTimestamp(node.value);
    // ResolveNullOrBool also answers with Null, which a bool tag must not yield, so "~" under it
    // stays text. A kind not handled above leaves typed empty and ends as text too.
    if (typed && (kind != "bool" || typed->type == ScalarType::Bool)) return *typed;
    return Text(node.value);
  }
  if (node.style != ScalarStyle::Plain) return Text(node.value);
  return ResolvePlain(node.value);
}

}  // namespace platform::yaml
