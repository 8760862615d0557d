// Failures logged at level 4 on their way up, as every step of a command logs what it returns.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace secret {

// Logs `message` at level 4 and fails with it.
std::unexpected<platform::Error> LogAndFail(std::string message);

// Logs `message` with its cause at level 4 and fails with the cause wrapped in it.
std::unexpected<platform::Error> LogAndWrap(std::string_view message, platform::Error cause);

}  // namespace secret
