// The log writer: routes each finished entry to the console and to optional log and audit files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace pluginruntime::log {

// A byte sink that replaces the process's standard output or standard error. An empty function
// means "the process's own stream".
using Sink = std::function<void(std::string_view)>;

class Writer {
 public:
  virtual ~Writer() = default;

  // When set, nothing reaches the console; the files still get their entries.
  virtual void QuietMode(bool quiet) = 0;
  // Appends every entry below level 9 to this file; empty means no audit file.
  virtual void SetAuditLog(std::string path) = 0;
  // Appends every entry up to the process-wide file-log bound to this file; empty means none.
  virtual void SetFile(std::string path) = 0;
  virtual void SetStderr(Sink sink) = 0;
  virtual void SetStdout(Sink sink) = 0;
  // Records the verbosity and raises the process-wide file-log bound to it when it is greater.
  virtual void SetVerbosity(std::int32_t verbosity) = 0;
  // When set, console lines of every type but "OUTPUT" carry the timestamp header.
  virtual void ShowTimestamp(bool show) = 0;
  // Delivers one entry. Returns the length of the console form, whether or not it was shown;
  // never fails. A log or audit file that cannot be written ends the process (status 1).
  virtual platform::Result<std::size_t> Write(std::string_view header, std::string_view message,
                                              bool enabled, std::int32_t level,
                                              std::string_view logType) = 0;
};

// A writer with every setting at its zero value: console only, no timestamps, not quiet.
std::unique_ptr<Writer> NewWriter();

// Where an entry for the log or audit file at `path` goes: the directory to create ("/" is the
// only separator; "." when the path has none) and the file inside it.
struct LogFileLocation {
  std::string directory;
  std::string file;
};
LogFileLocation LocateLogFile(std::string_view path);

// Puts the process-wide file-log bound back to its start value (tests only).
void ResetFileLogBoundForTesting();

}  // namespace pluginruntime::log
