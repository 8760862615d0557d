/*
 * Turns dynamically typed values into display text and into JSON. Text and ToJSON each visit the
 * variant with one arm for each alternative; Text sends doubles to FormatFloat and JSON values to
 * JSONText, which uses FormatFloat for its own floats, so a number reads the same whether held
 * directly or inside a scalar JSON value. Floats nested in JSON arrays or objects are instead
 * written by the library's dump.
 */
#include "pluginruntime/component/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/json/exact_integer.h"

namespace pluginruntime::component {
namespace {

// Merges lambdas into one callable whose overloads std::visit chooses between by the type of the
// held alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string JSONText(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "<nil>";
    case nlohmann::json::value_t::string: return j.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return j.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer: return std::to_string(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(j.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return FormatFloat(j.get<double>());
    case nlohmann::json::value_t::binary:
      // An integer kept as exact digits is stored under the binary type, so it is tried before the
      // generic dump.
      if (auto digits = platform::json::ExactIntegerDigits(j)) return std::string(*digits);
      [[fallthrough]];
    default:
      // Replacing bad UTF-8 keeps dump() from throwing.
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

}  // namespace

std::string FormatFloat(double d) {
  // NaN and infinities must leave here: their to_chars text has no exponent, which the split at
  // 'e' relies on.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";

  // Shortest digits that read back, as d.ddde±x.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  std::string sign;
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;

  // For 1234567 the exponent is 6, giving "1.234567e+06"; the exponent is padded to two digits but
  // may have three, as in "1e+100".
  if (exponent < -4 || exponent >= 6) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
  }
  // 0.00015 has digits "15" and exponent -4, so three zeros follow the point.
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  auto integer_digits = static_cast<std::size_t>(exponent) + 1;
  // 1200 has digits "12" and exponent 3: four integer digits are needed, so two zeros are
  // appended.
  if (digits.size() <= integer_digits)
    return sign + digits + std::string(integer_digits - digits.size(), '0');
  return sign + digits.substr(0, integer_digits) + "." + digits.substr(integer_digits);
}

// An empty string held as a JSON value does not count, since only the std::string alternative is
// looked at.
bool Value::IsEmptyText() const {
  const auto* s = std::get_if<std::string>(&data_);
  return s != nullptr && s->empty();
}

std::string Value::Text() const {
  return std::visit(Overloaded{
                        [](std::monostate) -> std::string { return "<nil>"; },
                        [](bool b) -> std::string { return b ? "true" : "false"; },
                        [](std::int64_t n) { return std::to_string(n); },
                        [](std::uint64_t n) { return std::to_string(n); },
                        [](double d) { return FormatFloat(d); },
                        [](const std::string& s) { return s; },
                        [](const nlohmann::json& j) { return JSONText(j); },
                    },
                    data_);
}

nlohmann::json Value::ToJSON() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return nlohmann::json(nullptr); },
                        [](bool b) { return nlohmann::json(b); },
                        [](std::int64_t n) { return nlohmann::json(n); },
                        [](std::uint64_t n) { return nlohmann::json(n); },
                        [](double d) { return nlohmann::json(d); },
                        [](const std::string& s) { return nlohmann::json(s); },
                        [](const nlohmann::json& j) { return j; },
                    },
                    data_);
}

}  // namespace pluginruntime::component
