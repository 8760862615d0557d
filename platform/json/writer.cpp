/*
 * Turns a tree into JSON text in one recursive walk. Write picks the Writer for the sorted or the
 * insertion-ordered tree; Value appends scalars itself and hands containers to Array and Object,
 * which call Value again for what they hold. They all append to one buffer that belongs to the
 * layout, and the first failure ends the walk, so the caller gets the whole text or an error.
 * AppendQuoted and AppendNumber keep no state and work without a Writer.
 */
#include "platform/json/writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "platform/json/exact_integer.h"
#include "platform/json/layout.h"
#include "platform/text/text.h"

namespace platform::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The shortest decimal digits that read back to `value` (finite), and where the decimal point
// goes: value = 0.<digits> x 10^point.
struct Decimal {
  bool negative = false;
  // The significant digits without a point, such as 25 for 0.00025, where point is -3.
  std::string digits;
  int point = 0;
};

// Takes apart the shortest scientific form: -0.25 is printed as -2.5e-01, which becomes negative,
// digits 25 and point 0. The value must be finite, since the text of NaN or an infinity has no
// exponent to split at.
Decimal Shortest(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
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
  // std::from_chars takes a minus sign but no plus sign, so the plus of an exponent such as +20
  // has to go first.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // The scientific form has one digit before its point and Decimal has none, hence one more.
  d.point = exponent + 1;
  return d;
}

// Fixed notation from the shortest digits. std::to_chars' fixed form is not used because for large
// values it prints the exact binary value (123456789012345683968) rather than the shortest digits
// padded with zeros (123456789012345680000).
void AppendFixed(std::string& out, const Decimal& d) {
  if (d.negative) out += '-';
  const int count = static_cast<int>(d.digits.size());
  // The point lies before, after or among the digits: 25 with point -3 gives 0.00025, 15 with
  // point 4 gives 1500, and 314159 with point 1 gives 3.14159. Zero has the digit 0 and point 1,
  // so it takes the second way and gains no padding.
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
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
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

std::string UnsupportedValue(double value) {
  if (std::isnan(value)) return "json: unsupported value: NaN";
  return value > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf";
}

template <class Json>
class Writer {
 public:
  explicit Writer(const WriteOptions& options) : layout_(options.indent) {}

  // depth is the number of containers around the value. A container's own level, one more, goes to
  // Array or Object, which hand it on unchanged to their elements.
  Result<void> Value(const Json& value, std::size_t depth) {
    switch (value.type()) {
      case nlohmann::json::value_t::null:
        out_ += "null";
        return {};
      case nlohmann::json::value_t::boolean:
        out_ += value.template get<bool>() ? "true" : "false";
        return {};
      case nlohmann::json::value_t::number_integer:
        out_ += fmt::format("{}", value.template get<std::int64_t>());
        return {};
      case nlohmann::json::value_t::number_unsigned:
        out_ += fmt::format("{}", value.template get<std::uint64_t>());
        return {};
      case nlohmann::json::value_t::number_float: {
        const double number = value.template get<double>();
        if (!std::isfinite(number)) return Fail(UnsupportedValue(number));
        AppendNumber(out_, number);
        return {};
      }
      case nlohmann::json::value_t::string:
        AppendQuoted(out_, value.template get_ref<const std::string&>());
        return {};
      case nlohmann::json::value_t::array:
        return Array(value, depth + 1);
      case nlohmann::json::value_t::object:
        return Object(value, depth + 1);
      case nlohmann::json::value_t::binary:
        // An integer that a double would change sits in the tree as a marked binary value.
        // ExactIntegerDigits tells it from other binary data, which fails.
        if (auto digits = ExactIntegerDigits(value)) {
          out_ += *digits;
          return {};
        }
        return Fail("json: unsupported type: binary");
      case nlohmann::json::value_t::discarded:
        break;
    }
    return Fail("json: unsupported value: discarded");
  }

  std::string Take() { return std::move(out_); }

 private:
  Result<void> Array(const Json& array, std::size_t depth) {
    // Checked before this level writes or enters anything, which bounds the recursion: the 512th
    // container passes and the 513th fails.
    if (depth > kMaxDepth) return Fail(TooDeep());
    if (array.empty()) {
      out_ += "[]";
      return {};
    }
    out_ += '[';
    bool first = true;
    for (const Json& element : array) {
      layout_.Separator(first, depth);
      if (auto r = Value(element, depth); !r) return r;
    }
    layout_.Close(']', depth);
    return {};
  }

  Result<void> Object(const Json& object, std::size_t depth) {
    if (depth > kMaxDepth) return Fail(TooDeep());
    // An empty object skips the layout calls, so it stays {} on one line with indent too.
    if (object.empty()) {
      out_ += "{}";
      return {};
    }
    out_ += '{';
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
      layout_.Separator(first, depth);
      AppendQuoted(out_, it.key());
      layout_.KeyEnd();
      if (auto r = Value(it.value(), depth); !r) return r;
    }
    layout_.Close('}', depth);
    return {};
  }

  static std::string TooDeep() { return fmt::format("json: nesting deeper than {} levels", kMaxDepth); }

  // Must be declared before out_, which refers to the buffer inside it; members are initialized in
  // declaration order.
  internal::Layout layout_;
  std::string& out_ = layout_.out();
};

template <class Json>
Result<std::string> WriteAny(const Json& value, const WriteOptions& options) {
  Writer<Json> writer(options);
  // After a failure the buffer holds only part of the text, and it goes away with the writer.
  if (auto r = writer.Value(value, 0); !r) return Fail(r.error());
  return writer.Take();
}

}  // namespace

Result<std::string> Write(const nlohmann::json& value, const WriteOptions& options) {
  return WriteAny(value, options);
}

Result<std::string> Write(const nlohmann::ordered_json& value, const WriteOptions& options) {
  return WriteAny(value, options);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t start = 0;  // first byte not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // `<`, `>` and `&` are escaped so that the text is safe to embed in HTML.
      const bool safe = byte >= 0x20 && byte != '"' && byte != '\\' && byte != '<' && byte != '>' && byte != '&';
      if (safe) {
        ++i;
        continue;
      }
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
      // Moves on by one byte only, so a cut-off sequence of two bytes gives two replacements.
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

void AppendNumber(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  // Zero also lies below 1e-6 and has to be kept out of the exponent form by its own test.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    AppendExponent(out, value);
  } else {
    AppendFixed(out, Shortest(value));
  }
}

}  // namespace platform::json
