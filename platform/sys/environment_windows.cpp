#include "platform/sys/environment.h"

#include "platform/sys/windows_api.h"

#include "platform/sys/windows_util.h"

namespace platform::sys {

std::optional<std::string> GetEnv(const char* name) {
  const std::wstring wide_name = windows::Widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return windows::Narrow(value);
    }
    value.resize(length);  // the size asked for, terminating zero included
  }
}

}  // namespace platform::sys
