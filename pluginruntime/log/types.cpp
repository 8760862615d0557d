#include "pluginruntime/log/types.h"

#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/json/exact_integer.h"
#include "platform/json/quote.h"

namespace pluginruntime::log {

std::string_view GetLogTypeIndicator(std::string_view logType) {
  if (logType == kLogTypeInfo) return "[i] ";
  if (logType == kLogTypeWarn) return "[!] ";
  if (logType == kLogTypeError) return "[x] ";
  if (logType == kLogTypeSuccess) return "[ok] ";
  return "";
}

Value::Value(const nlohmann::json& j) : v_(std::make_shared<const nlohmann::json>(j)) {}

namespace {

// Shortest text that reads back to the same double; plain in the usual range, exponent form for
// very large or very small magnitudes. Not the JSON writer's number form: log lines keep the
// two-digit negative exponent (1e-07) and std::to_chars' fixed digits that they have always had.
void AppendDouble(std::string& out, double d) {
  char buffer[64];
  const double magnitude = std::fabs(d);
  const auto format = (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21))
                          ? std::chars_format::scientific
                          : std::chars_format::fixed;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, format);
  out.append(buffer, result.ptr);
}

std::string NonFinite(double d) {
  if (std::isnan(d)) return "NaN";
  return d > 0 ? "+Inf" : "-Inf";
}

// Compact JSON encoder. When `lenient` is set, non-finite numbers are written by name instead of
// failing, which is what messages about a value that cannot be encoded need.
class Encoder {
 public:
  explicit Encoder(bool lenient) : lenient_(lenient) {}

  platform::Result<void> encode(const Value& value) {
    return std::visit([this](const auto& v) { return EncodeOne(v); }, value.get());
  }
  std::string take() { return std::move(out_); }

 private:
  platform::Result<void> EncodeOne(std::nullptr_t) {
    out_ += "null";
    return {};
  }
  platform::Result<void> EncodeOne(bool b) {
    out_ += b ? "true" : "false";
    return {};
  }
  platform::Result<void> EncodeOne(std::int64_t n) {
    out_ += fmt::format("{}", n);
    return {};
  }
  platform::Result<void> EncodeOne(std::uint64_t n) {
    out_ += fmt::format("{}", n);
    return {};
  }
  platform::Result<void> EncodeOne(double d) {
    if (!std::isfinite(d)) {
      if (!lenient_) return platform::Fail("json: unsupported value: " + NonFinite(d));
      out_ += NonFinite(d);
      return {};
    }
    AppendDouble(out_, d);
    return {};
  }
  platform::Result<void> EncodeOne(const std::string& s) {
    platform::json::AppendQuoted(out_, s);
    return {};
  }
  // An error has no fields of its own to show; its text is what a reader of the log wants.
  platform::Result<void> EncodeOne(const platform::Error& e) {
    platform::json::AppendQuoted(out_, e.text());
    return {};
  }
  platform::Result<void> EncodeOne(const Value::List& list) {
    out_ += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      if (auto r = encode(list[i]); !r) return r;
    }
    out_ += ']';
    return {};
  }
  platform::Result<void> EncodeOne(const Value::Map& map) {
    out_ += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
      if (!first) out_ += ',';
      first = false;
      platform::json::AppendQuoted(out_, key);
      out_ += ':';
      if (auto r = encode(value); !r) return r;
    }
    out_ += '}';
    return {};
  }
  platform::Result<void> EncodeOne(const Value::JSON& json) {
    if (!json) return EncodeOne(nullptr);
    return EncodeJSON(*json);
  }

  platform::Result<void> EncodeJSON(const nlohmann::json& j) {
    using Type = nlohmann::json::value_t;
    switch (j.type()) {
      case Type::null:
      case Type::discarded: return EncodeOne(nullptr);
      case Type::boolean: return EncodeOne(j.get<bool>());
      case Type::number_integer: return EncodeOne(j.get<std::int64_t>());
      case Type::number_unsigned: return EncodeOne(j.get<std::uint64_t>());
      case Type::number_float: return EncodeOne(j.get<double>());
      case Type::string: return EncodeOne(j.get_ref<const std::string&>());
      case Type::array: {
        out_ += '[';
        bool first = true;
        for (const auto& item : j) {
          if (!first) out_ += ',';
          first = false;
          if (auto r = EncodeJSON(item); !r) return r;
        }
        out_ += ']';
        return {};
      }
      case Type::object: {
        // nlohmann's default object is a std::map, so its keys already come in byte order.
        out_ += '{';
        bool first = true;
        for (const auto& [key, item] : j.items()) {
          if (!first) out_ += ',';
          first = false;
          platform::json::AppendQuoted(out_, key);
          out_ += ':';
          if (auto r = EncodeJSON(item); !r) return r;
        }
        out_ += '}';
        return {};
      }
      case Type::binary:
        if (auto digits = platform::json::ExactIntegerDigits(j)) {
          out_ += *digits;
          return {};
        }
        break;
    }
    return platform::Fail("json: unsupported type: binary");
  }

  bool lenient_;
  std::string out_;
};

}  // namespace

platform::Result<std::string> pretty(const Value& value) {
  Encoder encoder(false);
  if (auto r = encoder.encode(value); !r) return std::unexpected(r.error());
  return encoder.take();
}

std::string describe(const Value& value) {
  if (const std::string* s = value.text()) return *s;
  if (const platform::Error* e = value.error()) return e->text();
  Encoder encoder(true);
  if (auto r = encoder.encode(value); !r) return fmt::format("<{}>", r.error().text());
  return encoder.take();
}

}  // namespace pluginruntime::log
