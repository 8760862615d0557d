// The levelled logger: entries tagged with a log type, shown when the logger's level is within a
// threshold shared by the logger and its copies, and handed to the default writer.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/errors/errors.h"
#include "pluginruntime/log/types.h"

namespace pluginruntime::log {

// A verbosity threshold shared by a logger and every copy made from it. Absent (nullptr) means
// every level is enabled.
using ThresholdCell = std::shared_ptr<std::int32_t>;

class LoggerImpl {
 public:
  virtual ~LoggerImpl() = default;

  virtual std::unique_ptr<LoggerImpl> Clone() const = 0;
  virtual std::unique_ptr<LoggerImpl> CloneWithLevel(std::int32_t level) const = 0;
  // Whether this logger's level is within its threshold.
  virtual bool Enabled() const = 0;
  virtual void Error(const std::optional<platform::Error>& cause, std::string_view message,
                     const KeyValues& list = {}) const = 0;
  // Writes the entry, then ends the process with exit status 1 without further clean-up.
  [[noreturn]] virtual void Fatal(const std::optional<platform::Error>& cause,
                                  std::string_view message, const KeyValues& list = {}) const = 0;
  virtual void Info(std::string_view message, const KeyValues& list = {}) const = 0;
  // Builds one entry and hands it to the writer, enabled or not.
  virtual void Print(std::string_view message, const std::optional<platform::Error>& cause,
                     std::string_view logType, const KeyValues& list) const = 0;
  // Replaces this logger's threshold reference; copies made earlier keep theirs.
  virtual void SetThreshold(ThresholdCell threshold) = 0;
  virtual void Success(std::string_view message, const KeyValues& list = {}) const = 0;
  virtual std::unique_ptr<LoggerImpl> V(std::int32_t level) const = 0;
  virtual void Warning(std::string_view message, const KeyValues& list = {}) const = 0;
  virtual std::unique_ptr<LoggerImpl> WithCallDepth(int depth) const = 0;
  virtual std::unique_ptr<LoggerImpl> WithName(std::string_view name) const = 0;
  virtual std::unique_ptr<LoggerImpl> WithValues(const KeyValues& list) const = 0;

  // Formatted entries ({fmt} syntax), written through Print without a cause or pairs.
  template <class... A>
  void Errorf(fmt::format_string<A...> format, A&&... args) const {
    Print(fmt::format(format, std::forward<A>(args)...), std::nullopt, kLogTypeError, {});
  }
  template <class... A>
  void Infof(fmt::format_string<A...> format, A&&... args) const {
    Print(fmt::format(format, std::forward<A>(args)...), std::nullopt, kLogTypeInfo, {});
  }
  template <class... A>
  void Outputf(fmt::format_string<A...> format, A&&... args) const {
    Print(fmt::format(format, std::forward<A>(args)...), std::nullopt, kLogTypeOutput, {});
  }
  template <class... A>
  void Successf(fmt::format_string<A...> format, A&&... args) const {
    Print(fmt::format(format, std::forward<A>(args)...), std::nullopt, kLogTypeSuccess, {});
  }
  template <class... A>
  void Warningf(fmt::format_string<A...> format, A&&... args) const {
    Print(fmt::format(format, std::forward<A>(args)...), std::nullopt, kLogTypeWarn, {});
  }
};

// A logger at level 0 with a fresh threshold cell holding the start-up threshold read from
// QEL_CLI_LOG_LEVEL (an invalid value is reported on the process's standard error).
std::unique_ptr<LoggerImpl> NewLogger();

inline constexpr std::int32_t kDefaultThreshold = 3;
inline constexpr std::string_view kLogLevelVariable = "QEL_CLI_LOG_LEVEL";

struct LogThreshold {
  std::int32_t value = kDefaultThreshold;
  // The line to report on standard error when the setting was invalid; empty otherwise.
  std::string warning;
};
// Reads a QEL_CLI_LOG_LEVEL value (nullopt when unset): an unsigned 32-bit decimal number, digits
// only. Values above the largest 32-bit signed integer are clamped to it.
LogThreshold ParseLogThreshold(std::optional<std::string_view> setting);

// The entry text for a prefix and an item list: "[prefix] ", the "msg" text, ": " and the "error"
// cause, then " key=<json>" per other key (first position, last value), ending in one line break.
platform::Result<std::string> flatten(std::string_view prefix, const KeyValues& items);

// The header of an entry written at `when`: RFC 3339 local time to the second ("Z" for a zero
// offset) and a blank.
std::string TimestampHeader(std::time_t when);

}  // namespace pluginruntime::log
