#include "pluginruntime/log/log.h"

#include <ctime>

#include "pluginruntime/log/exit_now.h"

namespace pluginruntime::log {
namespace {

struct Defaults {
  std::unique_ptr<Writer> writer;
  std::unique_ptr<LoggerImpl> logger;
};

// The writer comes first: the logger writes through it from its first entry on.
Defaults MakeDefaults() {
  Defaults defaults;
  defaults.writer = NewWriter();
  defaults.logger = NewLogger();
  return defaults;
}

// Never destroyed: something may still log while other statics are torn down at exit.
Defaults& defaults() {
  static Defaults* instance = new Defaults(MakeDefaults());
  return *instance;
}

// Start-up, before main: a bad QEL_CLI_LOG_LEVEL is reported before the command line is looked at.
[[maybe_unused]] const bool initialised = (Init(), true);

}  // namespace

void Init() { (void)defaults(); }

Writer& DefaultWriter() { return *defaults().writer; }

LoggerImpl& DefaultLogger() { return *defaults().logger; }

std::unique_ptr<LoggerImpl> V(std::int32_t level) { return DefaultLogger().CloneWithLevel(level); }

void Output(std::string_view text) {
  DefaultLogger().Print(text, std::nullopt, kLogTypeOutput, {});
}

void OutputExactly(std::string_view text) {
  // Write never fails: its result is the console form's length.
  (void)DefaultWriter().Write(TimestampHeader(std::time(nullptr)), text, DefaultLogger().Enabled(),
                              0, kLogTypeOutput);
}

void SetVerbosity(std::int32_t verbosity) {
  DefaultLogger().SetThreshold(std::make_shared<std::int32_t>(verbosity));
  DefaultWriter().SetVerbosity(verbosity);
}

void Fatal(const std::optional<platform::Error>& cause, std::string_view message,
           const KeyValues& list) {
  DefaultLogger().Print(message, cause, kLogTypeError, list);
  internal::ExitNow(1);
}

void ResetDefaultsForTesting() {
  ResetFileLogBoundForTesting();
  defaults() = MakeDefaults();
}

}  // namespace pluginruntime::log
