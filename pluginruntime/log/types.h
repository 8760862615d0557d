// Log types, their console indicators, and the dynamically typed values of key/value lists.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/errors/errors.h"

namespace pluginruntime::log {

// Log types are plain texts; these are the five the logger writes.
inline constexpr std::string_view kLogTypeInfo = "INFO";
inline constexpr std::string_view kLogTypeWarn = "WARN";
inline constexpr std::string_view kLogTypeError = "ERROR";
inline constexpr std::string_view kLogTypeSuccess = "SUCCESS";
inline constexpr std::string_view kLogTypeOutput = "OUTPUT";

// The indicator that starts an entry of the given type ("[x] " for "ERROR"); empty for "OUTPUT"
// and any unknown type. Matched exactly and case-sensitively.
std::string_view GetLogTypeIndicator(std::string_view logType);

// One item of a key/value list. Keys are texts; "msg" carries a text and "error" an error value;
// any other value is written as JSON, so a value holds whatever JSON can (and a few things it
// cannot, such as NaN, which the logger must report rather than print).
class Value {
 public:
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value, std::less<>>;
  // nlohmann::json is held behind a pointer so this header stays light for every includer.
  using JSON = std::shared_ptr<const nlohmann::json>;
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                               std::string, platform::Error, List, Map, JSON>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  template <class T>
  requires std::same_as<T, bool> Value(T b) : v_(b) {}
  template <std::signed_integral T>
  Value(T n) : v_(static_cast<std::int64_t>(n)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) Value(T n) : v_(static_cast<std::uint64_t>(n)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(platform::Error e) : v_(std::move(e)) {}
  Value(List l) : v_(std::move(l)) {}
  Value(Map m) : v_(std::move(m)) {}
  explicit Value(const nlohmann::json& j);

  const Storage& get() const { return v_; }
  // The text when this value is one, else nullptr.
  const std::string* text() const { return std::get_if<std::string>(&v_); }
  // The error when this value is one, else nullptr.
  const platform::Error* error() const { return std::get_if<platform::Error>(&v_); }

 private:
  Storage v_;
};

// A flat list: keys at even positions, each followed by its value.
using KeyValues = std::vector<Value>;

// Compact JSON for a value: no blanks, "<", ">" and "&" escaped as \u003c, \u003e, \u0026, map
// keys in byte order. NaN and infinities cannot be encoded.
platform::Result<std::string> pretty(const Value& value);

// The value as a `%s` would show it in a message: a text as is, an error as its text, anything
// else in its JSON form (non-finite numbers as NaN, +Inf, -Inf).
std::string describe(const Value& value);

}  // namespace pluginruntime::log
