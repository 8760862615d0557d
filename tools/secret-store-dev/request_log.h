// How a request target is shown in the development service's request log.
#pragma once

#include <string>
#include <string_view>

namespace tools::secret_store_dev {

// The target for a log line: the path without its query (nothing in it is ours to log), with
// every byte outside printable ASCII written as %XX so one request stays one line.
std::string LoggablePath(std::string_view target);

}  // namespace tools::secret_store_dev
