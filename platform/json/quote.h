// JSON strings as the program writes them.
#pragma once

#include <string>
#include <string_view>

namespace platform::json {

// Appends one JSON string: the usual escapes, `<` `>` `&` and U+2028/U+2029 as \u escapes, controls
// as \n \r \t or \u00xx, and each byte of invalid UTF-8 as \ufffd.
void AppendQuoted(std::string& out, std::string_view text);

// The end of the run of bytes from `at` on that AppendQuoted writes as they are.
std::size_t PlainRunEnd(std::string_view text, std::size_t at);

}  // namespace platform::json
