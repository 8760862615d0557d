#include "cmd/plugin/secret/common/logged_failure.h"

#include <utility>

#include "pluginruntime/log/log.h"

namespace secret {

std::unexpected<platform::Error> LogAndFail(std::string message) {
  pluginruntime::log::V(4)->Errorf("{}", message);
  return platform::Fail(std::move(message));
}

std::unexpected<platform::Error> LogAndWrap(std::string_view message, platform::Error cause) {
  pluginruntime::log::V(4)->Error(cause, message);
  return platform::Wrap(std::string(message), std::move(cause));
}

}  // namespace secret
