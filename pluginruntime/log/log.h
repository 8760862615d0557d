// The logging package: the process-wide default writer and default logger, and the operations on
// them that command handlers use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/errors/errors.h"
#include "pluginruntime/log/logger.h"
#include "pluginruntime/log/types.h"
#include "pluginruntime/log/writer.h"

namespace pluginruntime::log {

// Creates the default writer, then the default logger (which reads QEL_CLI_LOG_LEVEL and reports
// a bad value). Runs by itself during static initialisation and on first use; calling it again
// does nothing. main calls it first so the report comes before anything else.
void Init();

// The process-wide writer every logger writes through.
Writer& DefaultWriter();
// The process-wide logger the package-level operations use (level 0).
LoggerImpl& DefaultLogger();

// A copy of the default logger, as it is now, at the given level.
std::unique_ptr<LoggerImpl> V(std::int32_t level);

// Gives the default logger a new threshold cell holding `verbosity`, and passes the value to the
// default writer. Loggers taken before keep their old cell.
void SetVerbosity(std::int32_t verbosity);

// The default logger's error entry; the process then ends with exit status 1.
[[noreturn]] void Fatal(const std::optional<platform::Error>& cause, std::string_view message,
                        const KeyValues& list = {});

// An "ERROR" entry of the default logger (standard error, behind "[x] ").
template <class... A>
void Errorf(fmt::format_string<A...> format, A&&... args) {
  DefaultLogger().Errorf(format, std::forward<A>(args)...);
}

// An "OUTPUT" entry of the default logger (standard output, no indicator).
template <class... A>
void Outputf(fmt::format_string<A...> format, A&&... args) {
  DefaultLogger().Outputf(format, std::forward<A>(args)...);
}

// The same entry for text already made, which is not copied on its way out: a command's output
// printed a piece at a time. A line break is added only when the text does not end with one.
void Output(std::string_view text);
// The same without the line break: text that must reach standard output exactly as it is (what
// a template made of an answer, say).
void OutputExactly(std::string_view text);

// Makes a fresh default writer and logger (reading QEL_CLI_LOG_LEVEL again) and puts the file-log
// bound back to its start value. Tests only.
void ResetDefaultsForTesting();

}  // namespace pluginruntime::log
