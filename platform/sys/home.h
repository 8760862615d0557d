// The user's home directory.
#pragma once

#include <string>

#include "platform/errors/errors.h"

namespace platform::sys {

// $HOME (on Windows %USERPROFILE%, else %HOMEDRIVE%%HOMEPATH%); an error when it is unset or empty.
Result<std::string> HomeDir();

}  // namespace platform::sys
