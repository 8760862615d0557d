// The process's environment variables, as UTF-8 text on every system (Windows keeps them in
// UTF-16; the C runtime's getenv would give them in the ANSI code page, which loses characters).
#pragma once

#include <optional>
#include <string>

namespace platform::sys {

// The variable's value; nothing when it is not set (an empty value is set).
std::optional<std::string> GetEnv(const char* name);

}  // namespace platform::sys
