// The dynamically typed cell values of the output writer and their default text form ("%v").
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace pluginruntime::component {

class Value {
 public:
  enum class Kind { Null, Bool, Int, Uint, Double, Text, JSON };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T n)
      : data_(static_cast<std::int64_t>(n)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T n)
      : data_(static_cast<std::uint64_t>(n)) {}
  Value(double d) : data_(d) {}
  Value(float f) : data_(static_cast<double>(f)) {}
  Value(const char* s) : data_(std::string(s ? s : "")) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  // Any other structure: lists, maps, records already in JSON form.
  Value(nlohmann::json j) : data_(std::move(j)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsEmptyText() const;

  // The default text form: a text unchanged, numbers in decimal (floats in their shortest form),
  // true/false, "<nil>" for null; JSON values as compact JSON (their text when a string).
  std::string Text() const;
  // The value as JSON for the JSON and YAML renderings.
  nlohmann::json ToJSON() const;

  const std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
                     nlohmann::json>&
  data() const {
    return data_;
  }

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
               nlohmann::json>
      data_;
};

// A float in its shortest form: plain digits, exponent form ("1e+06", "1e-05") when the decimal
// exponent is below -4 or at least 6; "NaN", "+Inf", "-Inf".
std::string FormatFloat(double d);

}  // namespace pluginruntime::component
