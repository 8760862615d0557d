// One record of comma-separated values, read as the framework's list flags read their values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::cli {

// Reads the first record of `text`: fields split at commas; a field that begins with a double
// quote runs to the matching quote, holds commas and line breaks, and writes a quote as two.
// Empty lines before the record are skipped, a line break outside quotes ends it (what follows is
// not read), CRLF is read as LF. An empty text is no field at all. Errors, with 1-based line and
// byte column, as the framework's CSV reader words them:
//   parse error on line 1, column 2: bare " in non-quoted field
//   parse error on line 1, column 5: extraneous or missing " in quoted-field
//   record on line 1; parse error on line 2, column 3: ...   (a quoted field over several lines)
//   EOF                                                       (only line breaks)
Result<std::vector<std::string>> ReadCSVRecord(std::string_view text);

// The fields as one record: a field is quoted when it holds a comma, a quote, CR or LF, or
// begins with a blank, and its quotes are doubled. ReadCSVRecord reads it back.
std::string WriteCSVRecord(const std::vector<std::string>& fields);

}  // namespace platform::cli
