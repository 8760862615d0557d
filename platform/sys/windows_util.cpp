/*
 * Converts text, error codes and file modes between their Windows and portable forms. Error
 * mapping tries an errno first and falls back to the system's message, narrowed to UTF-8. An
 * owner-only security descriptor is built from the user's SID by way of its SDDL text, and a
 * failed step there leaves the inherited ACL in force.
 */
#include "platform/sys/windows_util.h"

#include "platform/sys/windows_api.h"
#include <sddl.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::sys::windows {

std::wstring Widen(std::string_view text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // This call only measures, and the second one fills. The length is passed explicitly, so no
  // terminating null is counted: the two UTF-8 bytes of "é" give a size of 1.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

namespace {

// A result of 0 means that no errno fits, which sends FromWindowsError on to the system's message.
int ToErrno(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return 0;
  }
}

}  // namespace

Error FromWindowsError(unsigned long code) {
  if (const int number = ToErrno(code); number != 0) return errors::FromErrno(number);
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    text = Narrow(std::wstring_view(buffer, length));
    // System messages usually end in a full stop and a line break, which would get in the way
    // inside a longer message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' ||
                             text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  if (text.empty()) text = "Windows error " + std::to_string(code);
  // The number passed on here is the Windows code itself, not an errno.
  return Error(text, static_cast<int>(code));
}

// Call this straight after the call that failed, as another Windows call may overwrite the code.
Error LastError() { return FromWindowsError(::GetLastError()); }

namespace {

// The current user's SID in its string form, or empty when it cannot be read.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  // The first query has no buffer and is expected to fail; it is made for the size, which includes
  // the SID stored behind the TOKEN_USER.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring result;
  if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    // The Sid pointer leads into the buffer, so the buffer has to outlive this conversion.
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      result = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return result;
}

}  // namespace

CreationSecurity::CreationSecurity(unsigned mode) {
  // Mode 0600 & 077 is 0 and goes on; 0644 & 077 is 044, so the attributes stay null.
  if ((mode & 077) != 0) return;
  const std::wstring sid = CurrentUserSid();
  if (sid.empty()) return;
  // A protected DACL: full access for the user alone, inherited by whatever is created inside.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return;
  }
  // Owned from here on and freed by the destructor. The attributes only point at it, so this
  // object must outlive the create call that uses them.
  descriptor_ = descriptor;
  attributes_ = std::make_unique<unsigned char[]>(sizeof(SECURITY_ATTRIBUTES));
  auto* attributes = reinterpret_cast<SECURITY_ATTRIBUTES*>(attributes_.get());
  attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
  attributes->lpSecurityDescriptor = descriptor;
  attributes->bInheritHandle = FALSE;
}

CreationSecurity::~CreationSecurity() {
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

}  // namespace platform::sys::windows
