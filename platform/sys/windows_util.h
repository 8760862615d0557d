// Helpers shared by the Windows bodies of this folder: text conversion, error mapping, and
// owner-only security descriptors. Kept free of <windows.h> so it stays a plain header.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::sys::windows {

// UTF-8 to UTF-16 and back, as the wide Windows calls need.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// An error from a Windows error code. Codes that have a POSIX meaning carry that errno and its
// text (so callers can test for ENOENT alike on every system); others keep the system's message.
Error FromWindowsError(unsigned long code);
// The same for the calling thread's last error.
Error LastError();

// Security attributes that give only the current user access, for files and directories that
// are created with an owner-only mode (no group or other bits); null attributes otherwise, so the
// inherited ACL of the parent folder applies.
class CreationSecurity {
 public:
  explicit CreationSecurity(unsigned mode);
  ~CreationSecurity();
  CreationSecurity(const CreationSecurity&) = delete;
  CreationSecurity& operator=(const CreationSecurity&) = delete;
  // A SECURITY_ATTRIBUTES*, or nullptr for the inherited ACL.
  void* attributes() { return descriptor_ != nullptr ? attributes_.get() : nullptr; }

 private:
  void* descriptor_ = nullptr;
  std::unique_ptr<unsigned char[]> attributes_;
};

}  // namespace platform::sys::windows
