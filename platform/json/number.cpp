#include "platform/json/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/json/exact_integer.h"

namespace platform::json {
namespace {

// The shortest decimal digits that read back to `value` (finite), and where the decimal point
// goes: value = 0.<digits> x 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

Decimal Shortest(double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view s(buffer, static_cast<std::size_t>(end - buffer));
  Decimal d;
  if (!s.empty() && s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  int exponent = 0;
  std::string_view exp_text = s.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  d.point = exponent + 1;
  return d;
}

// Fixed notation from the shortest digits. std::to_chars' fixed form is not used because for large
// values it prints the exact binary value (123456789012345683968) rather than the shortest digits
// padded with zeros (123456789012345680000).
void AppendFixed(std::string& out, const Decimal& d) {
  if (d.negative) out += '-';
  const int count = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= count) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point - count), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.point));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.point));
  }
}

void AppendExponent(std::string& out, double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view s(buffer, static_cast<std::size_t>(end - buffer));
  // One-digit negative exponents lose their padding zero: 1e-07 is written 1e-7.
  const std::size_t n = s.size();
  if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
    out.append(s.substr(0, n - 2));
    out += s[n - 1];
  } else {
    out.append(s);
  }
}

}  // namespace

bool IsIntegerLiteral(std::string_view literal) {
  return literal.find_first_of(".eE") == std::string_view::npos;
}

double NumberValue(std::string_view literal) {
  if (IsIntegerLiteral(literal)) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (ec == std::errc() && end == literal.data() + literal.size())
      return static_cast<double>(value);
  }
  // strtod reads what from_chars would call out of range the way the tree reader does: to
  // infinity or toward zero.
  const std::string copy(literal);
  return std::strtod(copy.c_str(), nullptr);
}

void AppendLiteralNumber(std::string& out, std::string_view literal) {
  // Up to 15 digits, an integer is its own shortest form (-0 excepted, which reads as 0).
  const bool integer = IsIntegerLiteral(literal);
  if (integer && literal.size() <= 15 && literal != "-0") {
    out += literal;
    return;
  }
  if (integer) {
    if (auto digits = IntegerBeyondDouble(literal)) {
      out += *digits;
      return;
    }
  }
  AppendNumber(out, NumberValue(literal));
}

void AppendNumber(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    AppendExponent(out, value);
  } else {
    AppendFixed(out, Shortest(value));
  }
}

void AppendGeneralNumber(std::string& out, double value) {
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  const Decimal d = Shortest(value);
  const int exponent = d.point - 1;
  if (exponent < -4 || exponent >= 6) {
    // to_chars writes at least two exponent digits, as wanted.
    char buffer[64];
    const auto [last, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    out.append(buffer, last);
    return;
  }
  AppendFixed(out, d);
}

}  // namespace platform::json
