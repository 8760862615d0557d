/*
 * Turns a nlohmann tree into JSON text in one recursive walk: Value writes scalars itself and
 * hands arrays and objects to Array and Object, which call Value again for their children. Spacing
 * owns the output string and adds commas and line breaks, while the quoting and number helpers
 * append to that same string. The first error ends the walk and is returned in place of the text,
 * so a caller never gets partial output.
 */
#include "platform/json/writer.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/json/exact_integer.h"
#include "platform/json/spacing.h"
#include "platform/json/number.h"
#include "platform/json/quote.h"

namespace platform::json {
namespace {

std::string UnsupportedValue(double value) {
  // NaN is tested first because it compares false with 0 and would be reported as -Inf.
  if (std::isnan(value)) return "json: unsupported value: NaN";
  return value > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf";
}

template <class JSON>
class Writer {
 public:
  explicit Writer(const WriteOptions& options) : spacing_(options.indent) {}

  // `depth` counts the containers around the value: 0 at the top, so a top-level array is written
  // at depth 1.
  Result<void> Value(const JSON& value, std::size_t depth) {
    switch (value.type()) {
      case nlohmann::json::value_t::null: out_ += "null"; return {};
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
      case nlohmann::json::value_t::array: return Array(value, depth + 1);
      case nlohmann::json::value_t::object: return Object(value, depth + 1);
      case nlohmann::json::value_t::binary:
        // Integers too exact for the number types travel as tagged binary values; other binary
        // values give no digits and fail.
        if (auto digits = ExactIntegerDigits(value)) {
          out_ += *digits;
          return {};
        }
        return Fail("json: unsupported type: binary");
      case nlohmann::json::value_t::discarded: break;
    }
    return Fail("json: unsupported value: discarded");
  }

  std::string Take() { return std::move(out_); }

 private:
  Result<void> Array(const JSON& array, std::size_t depth) {
    // Checked before the empty case, so an empty array one level too deep fails as well.
    if (depth > kMaxDepth) return Fail(TooDeep());
    if (array.empty()) {
      out_ += "[]";
      return {};
    }
    out_ += '[';
    bool first = true;
    for (const JSON& element : array) {
      spacing_.Separator(first, depth);
      if (auto r = Value(element, depth); !r) return r;
    }
    spacing_.Close(']', depth);
    return {};
  }

  Result<void> Object(const JSON& object, std::size_t depth) {
    if (depth > kMaxDepth) return Fail(TooDeep());
    if (object.empty()) {
      out_ += "{}";
      return {};
    }
    out_ += '{';
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
      spacing_.Separator(first, depth);
      AppendQuoted(out_, it.key());
      spacing_.KeyEnd();
      if (auto r = Value(it.value(), depth); !r) return r;
    }
    spacing_.Close('}', depth);
    return {};
  }

  static std::string TooDeep() {
    return fmt::format("json: nesting deeper than {} levels", kMaxDepth);
  }

  internal::Spacing spacing_;
  // Bound to the string inside spacing_, so spacing_ must be declared before it.
  std::string& out_ = spacing_.out();
};

template <class JSON>
Result<std::string> WriteAny(const JSON& value, const WriteOptions& options) {
  Writer<JSON> writer(options);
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

}  // namespace platform::json
