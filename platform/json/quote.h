// JSON strings as the program writes them.
#pragma once

#include <string>
#include <string_view>

namespace platform::json {

// Appends one JSON string: the usual escapes, `<` `>` `&` and U+2028/U+2029 as \u escapes, controls
// as \n \r \t or \u00xx, and each byte of invalid UTF-8 as \ufffd.
void AppendQuoted(std::string& out, std::string_view text);

// For a string as JSON text that starts at text[0] (its opening quote): when every byte up to its
// closing quote is written as it is (no escape in it and none needed), appends it as AppendQuoted
// would and returns true; else appends nothing and returns false.
bool AppendPlainQuoted(std::string& out, std::string_view text);

}  // namespace platform::json
