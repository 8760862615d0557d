#include "pluginruntime/log/writer.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/output_pipe.h"
#include "platform/sys/standard_output.h"
#include "pluginruntime/log/exit_now.h"
#include "pluginruntime/log/types.h"

namespace pluginruntime::log {
namespace {

constexpr std::int32_t kFileLogBoundStart = 4;
// Entries at or below this level reach the log file. Shared by every writer for the whole process
// and only ever raised, so a later, lower verbosity never hides what an earlier one let through.
std::int32_t fileLogBound = kFileLogBoundStart;

constexpr std::int32_t kAuditLevelLimit = 9;

// Lexical clean-up with "/" as the only separator: repeated separators, "." and ".." resolved,
// trailing separators dropped; "." for an empty result.
std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing to keep
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? std::string(".") : out;
}

class writer final : public Writer {
 public:
  void QuietMode(bool quiet) override { quiet_ = quiet; }
  void SetAuditLog(std::string path) override { auditFile_ = std::move(path); }
  void SetFile(std::string path) override { logFile_ = std::move(path); }
  void SetStderr(Sink sink) override { stderr_ = std::move(sink); }
  void SetStdout(Sink sink) override { stdout_ = std::move(sink); }
  void SetVerbosity(std::int32_t verbosity) override {
    verbosity_ = verbosity;
    if (verbosity > fileLogBound) fileLogBound = verbosity;
  }
  void ShowTimestamp(bool show) override { showTimestamp_ = show; }

  platform::Result<std::size_t> Write(std::string_view header, std::string_view message,
                                      bool enabled, std::int32_t level,
                                      std::string_view logType) override {
    const bool toAudit = !auditFile_.empty() && level < kAuditLevelLimit;
    const bool toLog = level <= fileLogBound && !logFile_.empty();
    const bool isOutput = logType == kLogTypeOutput;
    const bool timestamped = showTimestamp_ && !isOutput;
    // The header and message are joined only when something shows them joined: the message may
    // be a command's whole output.
    std::string joined;
    std::string_view line = message;
    if (!header.empty() && (toAudit || toLog || timestamped)) {
      joined.reserve(header.size() + message.size());
      joined.append(header).append(message);
      line = joined;
    }

    if (toAudit) fileWriter(auditFile_, line);
    if (toLog) fileWriter(logFile_, line);

    const std::string_view console = timestamped ? line : message;
    if (!quiet_ && enabled) {
      // Standard output carries the command's own output alone (level 0): traces of higher
      // levels go to standard error, so that `-o json --verbose 9` is still exactly the JSON.
      if (isOutput && level <= 0) {
        stdoutWriter(console);
      } else {
        stderrWriter(console);
      }
    }
    return console.size();
  }

 private:
  // Opens, appends and closes for each entry, so no file stays open between entries. Any failure
  // here ends the process: a log the user asked for must not silently lose entries.
  void fileWriter(const std::string& path, std::string_view line) {
    const LogFileLocation where = LocateLogFile(path);
    // Owner-only, with the search bit so the file can be created inside.
    if (!platform::sys::MakeDirs(where.directory, 0700)) {
      stderrWriter("Unable to create log directory: " + where.directory);
      internal::ExitNow(1);
    }
    if (auto appended = platform::sys::AppendFile(where.file, line, 0600); !appended) {
      stderrWriter(appended.error().text());
      internal::ExitNow(1);
    }
  }

  // Each console write is flushed at once so that lines on the two streams keep their order.
  void stdoutWriter(std::string_view bytes) {
    if (stdout_) {
      stdout_(bytes);
      return;
    }
    // A command that prints a lot (a large list) does better with a larger pipe to its reader.
    if (!stdout_widened_ && bytes.size() >= kLargeOutput) {
      stdout_widened_ = true;
      platform::sys::WidenStdoutPipe();
    }
    // A failed write is kept there, and the command ends with it.
    (void)platform::sys::WriteStandardOutput(bytes);
  }
  void stderrWriter(std::string_view bytes) {
    if (stderr_) {
      stderr_(bytes);
      return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }

  std::string logFile_;
  std::int32_t verbosity_ = 0;
  bool quiet_ = false;
  std::string auditFile_;
  bool showTimestamp_ = false;
  Sink stdout_;
  Sink stderr_;
  // Output pieces at least this large ask once for a larger pipe.
  static constexpr std::size_t kLargeOutput = std::size_t{256} << 10;
  bool stdout_widened_ = false;
};

}  // namespace

LogFileLocation LocateLogFile(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  // Keeping the last "/" makes "/x.log" live in "/" rather than in ".".
  std::string directory =
      slash == std::string_view::npos ? "." : CleanPath(path.substr(0, slash + 1));
  std::string_view base = path;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (const std::size_t last = base.find_last_of('/');
      last != std::string_view::npos && base.size() > 1) {
    base.remove_prefix(last + 1);
  }
  if (base.empty()) base = ".";
  std::string file = CleanPath(directory + "/" + std::string(base));
  return {std::move(directory), std::move(file)};
}

std::unique_ptr<Writer> NewWriter() { return std::make_unique<writer>(); }

void ResetFileLogBoundForTesting() { fileLogBound = kFileLogBoundStart; }

namespace internal {

void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace internal

}  // namespace pluginruntime::log
