/*
 * Wraps the system loader, LoadLibraryA or dlopen, in an object that owns one handle and releases
 * it on destruction. Open is the way in, and Symbol looks addresses up through the handle, so they
 * should not be used after the owning object is gone.
 */
#include "platform/sys/shared_library.h"

#include <utility>

#ifdef _WIN32
#include "platform/sys/windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace platform::sys {

#ifdef _WIN32

Result<SharedLibrary> SharedLibrary::Open(const std::string& name) {
  HMODULE module = ::LoadLibraryA(name.c_str());
  if (module == nullptr) {
    return Fail("cannot load " + name + " (error " + std::to_string(::GetLastError()) + ")");
  }
  return SharedLibrary(reinterpret_cast<void*>(module));
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

Result<void*> SharedLibrary::Symbol(const std::string& name) const {
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name.c_str());
  if (address == nullptr) return Fail("the loaded library has no symbol " + name);
  return reinterpret_cast<void*>(address);
}

#else

Result<SharedLibrary> SharedLibrary::Open(const std::string& name) {
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the symbols from libraries loaded later.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return Fail("cannot load " + name + (reason != nullptr ? std::string(": ") + reason : std::string()));
  }
  return SharedLibrary(handle);
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

Result<void*> SharedLibrary::Symbol(const std::string& name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name.c_str());
  if (address == nullptr) return Fail(name + " is missing from the loaded library");
  return address;
}

#endif

// The source is left with a null handle, which its destructor skips.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    // old takes over the current handle and closes it at the end of this block, after the new one
    // is in place.
    SharedLibrary old(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace platform::sys
