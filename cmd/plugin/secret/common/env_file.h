// Env files: KEY=VALUE lines, the values of a key-value secret made with --from-env-file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace secret {

struct EnvEntry {
  std::string key;
  std::string value;
  int line = 0;  // 1-based, for messages
};

// Reads the entries of an env file's text, in order. A leading byte-order mark is dropped; lines
// end at LF or CRLF; each loses its leading blanks and keeps its trailing ones; blank lines and
// lines beginning with "#" are skipped; the key runs to the first "=", the value is the rest as
// written (no quotes removed, nothing expanded). Neither key nor value is checked here. The one
// error names the line, and none of its text (it may hold a secret), with `shown` the file:
//   FILE line 3 has no "=": each line must be KEY=VALUE
platform::Result<std::vector<EnvEntry>> ParseEnvFile(std::string_view text, std::string_view shown);

}  // namespace secret
