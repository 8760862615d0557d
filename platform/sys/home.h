// The user's home directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::sys {

// $HOME (on Windows %USERPROFILE%, else %HOMEDRIVE%%HOMEPATH%); an error when it is unset or empty.
Result<std::string> HomeDir();

// The variable that names the home folder, as a message tells the user to set it.
#ifdef _WIN32
inline constexpr std::string_view kHomeVariable = "USERPROFILE";
#else
inline constexpr std::string_view kHomeVariable = "HOME";
#endif

}  // namespace platform::sys
