#include "pluginruntime/log/logger.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "platform/sys/environment.h"
#include "platform/sys/local_time.h"
#include "platform/text/text.h"
#include "pluginruntime/log/exit_now.h"
#include "pluginruntime/log/log.h"

namespace pluginruntime::log {
namespace {

class logger final : public LoggerImpl {
 public:
  explicit logger(ThresholdCell threshold) : threshold_(std::move(threshold)) {}

  std::unique_ptr<LoggerImpl> Clone() const override { return clone(); }
  std::unique_ptr<LoggerImpl> CloneWithLevel(std::int32_t level) const override {
    auto copy = clone();
    copy->level_ = level;
    return copy;
  }
  bool Enabled() const override { return !threshold_ || *threshold_ >= level_; }
  void Error(const std::optional<platform::Error>& cause, std::string_view message,
             const KeyValues& list) const override {
    Print(message, cause, kLogTypeError, list);
  }
  [[noreturn]] void Fatal(const std::optional<platform::Error>& cause, std::string_view message,
                          const KeyValues& list) const override {
    Print(message, cause, kLogTypeError, list);
    internal::ExitNow(1);
  }
  void Info(std::string_view message, const KeyValues& list) const override {
    Print(message, std::nullopt, kLogTypeInfo, list);
  }
  void Print(std::string_view message, const std::optional<platform::Error>& cause,
             std::string_view logType, const KeyValues& list) const override;
  void SetThreshold(ThresholdCell threshold) override { threshold_ = std::move(threshold); }
  void Success(std::string_view message, const KeyValues& list) const override {
    Print(message, std::nullopt, kLogTypeSuccess, list);
  }
  std::unique_ptr<LoggerImpl> V(std::int32_t level) const override { return CloneWithLevel(level); }
  void Warning(std::string_view message, const KeyValues& list) const override {
    Print(message, std::nullopt, kLogTypeWarn, list);
  }
  std::unique_ptr<LoggerImpl> WithCallDepth(int depth) const override {
    auto copy = clone();
    copy->callDepth_ = depth;
    return copy;
  }
  std::unique_ptr<LoggerImpl> WithName(std::string_view name) const override {
    auto copy = clone();
    copy->prefix_ = prefix_.empty() ? std::string(name) : prefix_ + "/" + std::string(name);
    return copy;
  }
  std::unique_ptr<LoggerImpl> WithValues(const KeyValues& list) const override {
    auto copy = clone();
    copy->values_.insert(copy->values_.end(), list.begin(), list.end());
    return copy;
  }

 private:
  // Copies share the threshold cell but own their values.
  std::unique_ptr<logger> clone() const { return std::make_unique<logger>(*this); }
  std::string header() const;
  std::string getLogString(const KeyValues& items) const;
  std::string_view getLogTypeIndicator(std::string_view logType) const {
    return GetLogTypeIndicator(logType);
  }

  ThresholdCell threshold_;
  std::int32_t level_ = 0;
  std::string prefix_;
  KeyValues values_;
  int callDepth_ = 0;
  // Never switched on in this program; kept so headers can name the caller if that is wanted.
  bool showCaller_ = false;
};

// The writer's Write never fails (it answers with the length of the console form, which no entry
// needs), so its results are dropped below.
void logger::Print(std::string_view message, const std::optional<platform::Error>& cause,
                   std::string_view logType, const KeyValues& list) const {
  const bool bare = prefix_.empty() && values_.empty() && list.empty() && !cause;
  // A bare line of output goes out as it is: it may be a large piece of a command's output.
  if (bare && getLogTypeIndicator(logType).empty() && message.ends_with('\n')) {
    (void)DefaultWriter().Write(header(), message, Enabled(), level_, logType);
    return;
  }

  std::string text(getLogTypeIndicator(logType));
  text.append(message);

  // A bare entry (no name, values or cause; the usual case for command output) is its own line:
  // building it the general way would copy a large output text twice more.
  if (bare) {
    if (text.empty() || text.back() != '\n') text += '\n';
    (void)DefaultWriter().Write(header(), text, Enabled(), level_, logType);
    return;
  }

  KeyValues items;
  items.reserve(values_.size() + list.size() + 4);
  items.insert(items.end(), values_.begin(), values_.end());
  items.insert(items.end(), list.begin(), list.end());
  items.emplace_back("msg");
  items.emplace_back(std::move(text));
  if (cause) {
    items.emplace_back("error");
    items.emplace_back(*cause);
  }

  const std::string head = header();
  const std::string entry = getLogString(items);
  (void)DefaultWriter().Write(head, entry, Enabled(), level_, logType);
}

std::string logger::header() const {
  std::string head = TimestampHeader(std::time(nullptr));
  // Finding the calling source location would need a stack walk that skips callDepth_ frames;
  // nothing turns showCaller_ on, so the location stays unknown.
  if (showCaller_) head += "[???:1] ";
  return head;
}

std::string logger::getLogString(const KeyValues& items) const {
  platform::Result<std::string> text = flatten(prefix_, items);
  if (text) return std::move(*text);
  // The failure becomes an entry of its own; the caller's entry is then written empty. Write
  // never fails: its result is the console form's length.
  (void)DefaultWriter().Write("", text.error().text(), Enabled(), 0, kLogTypeWarn);
  return "";
}

}  // namespace

std::unique_ptr<LoggerImpl> NewLogger() {
  const std::optional<std::string> setting =
      platform::sys::GetEnv(std::string(kLogLevelVariable).c_str());
  LogThreshold threshold =
      ParseLogThreshold(setting ? std::optional<std::string_view>(*setting) : std::nullopt);
  // Reported straight to the process's standard error: the logger is not there yet.
  if (!threshold.warning.empty()) {
    std::fwrite(threshold.warning.data(), 1, threshold.warning.size(), stderr);
    std::fflush(stderr);
  }
  return std::make_unique<logger>(std::make_shared<std::int32_t>(threshold.value));
}

LogThreshold ParseLogThreshold(std::optional<std::string_view> setting) {
  if (!setting || setting->empty()) return {};
  const std::string_view s = *setting;
  std::uint32_t value = 0;
  // from_chars takes no sign for unsigned types and no blanks, and reports overflow.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) {
    return {kDefaultThreshold,
            fmt::format("invalid value {} for {}\n", platform::text::Quote(s), kLogLevelVariable)};
  }
  // A verbosity beyond the signed range asks for everything; wrapping it negative would show
  // nothing.
  constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  return {static_cast<std::int32_t>(value > kMax ? kMax : value), ""};
}

platform::Result<std::string> flatten(std::string_view prefix, const KeyValues& items) {
  if (items.size() % 2 != 0)
    return platform::Fail("log entry cannot have odd number off keyAndValues");

  const std::string* message = nullptr;
  std::optional<platform::Error> cause;
  // Keys in order of first occurrence; a repeated key takes the new value in its old place.
  std::vector<std::pair<std::string_view, const Value*>> pairs;
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const std::string* key = items[i].text();
    const Value& value = items[i + 1];
    if (!key) return platform::Fail("WARNING: key is not a string: " + describe(items[i]));
    if (*key == "msg") {
      const std::string* text = value.text();
      if (!text)
        return platform::Fail("WARNING: the msg value is not of type string: " + describe(value));
      message = text;
    } else if (*key == "error") {
      const platform::Error* error = value.error();
      if (!error)
        return platform::Fail("WARNING: the error value is not of type error: " + describe(value));
      cause = *error;
    } else {
      auto found = std::find_if(pairs.begin(), pairs.end(),
                                [&](const auto& pair) { return pair.first == *key; });
      if (found != pairs.end()) {
        found->second = &value;
      } else {
        pairs.emplace_back(*key, &value);
      }
    }
  }

  std::string text;
  if (!prefix.empty()) text.append("[").append(prefix).append("] ");
  if (message != nullptr) text += *message;
  if (cause) {
    if (message != nullptr && !message->empty()) text += ": ";
    text += cause->text();
  }
  for (const auto& [key, value] : pairs) {
    platform::Result<std::string> json = pretty(*value);
    if (!json) {
      return platform::Fail("Failed to marshal " + describe(*value) + ": " + json.error().text());
    }
    text.append(" ").append(key).append("=").append(*json);
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

std::string TimestampHeader(std::time_t when) {
  const std::optional<platform::sys::LocalTime> clock = platform::sys::ToLocalTime(when);
  if (!clock) return "";
  const std::tm& local = clock->fields;
  std::string head =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = clock->utc_offset_seconds;
  if (offset == 0) {
    head += 'Z';
  } else {
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    head += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  head += ' ';
  return head;
}

}  // namespace pluginruntime::log
