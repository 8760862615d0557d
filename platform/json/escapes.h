// The escapes of JSON strings, as the index reads and resolves them.
#pragma once

#include <string>
#include <string_view>

namespace platform::json {

// The four hex digits at `p` (which has at least four bytes), or -1.
int Hex4(const char* p);

// The unescaped text of a string's inside (its escapes already checked).
void Unescape(std::string_view raw, std::string& out);

}  // namespace platform::json
