// The user's home directory.
#pragma once

#include <string>

#include "platform/errors/errors.h"

namespace platform::sys {

// $HOME, else the password database entry of the current user.
Result<std::string> HomeDir();

}  // namespace platform::sys
