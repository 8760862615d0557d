#include "platform/sys/home.h"

#include "platform/sys/windows_api.h"

#include "platform/sys/windows_util.h"

namespace platform::sys {
namespace {

std::wstring Variable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace

// %USERPROFILE%, else %HOMEDRIVE%%HOMEPATH%.
Result<std::string> HomeDir() {
  if (std::wstring profile = Variable(L"USERPROFILE"); !profile.empty()) return windows::Narrow(profile);
  std::wstring drive = Variable(L"HOMEDRIVE");
  std::wstring path = Variable(L"HOMEPATH");
  if (!drive.empty() && !path.empty()) return windows::Narrow(drive + path);
  return Fail("%USERPROFILE% is not defined");
}

}  // namespace platform::sys
