/*
 * Builds the single string a Windows child process receives, handling one argument at a time and
 * leaving bare those that need no quotes.
 */
#include "platform/sys/command_line.h"

namespace platform::sys {
namespace {

void AppendQuoted(std::string& line, const std::string& arg) {
  // An empty argument has to be quoted, or it would vanish between the blanks.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      // Backslashes before the closing quote are doubled so the quote stays a delimiter.
      line.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      // One backslash before a quote becomes three: two for itself, one escaping the quote.
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    line += arg[i];
  }
  line += '"';
}

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    AppendQuoted(line, argv[i]);
  }
  return line;
}

}  // namespace platform::sys
