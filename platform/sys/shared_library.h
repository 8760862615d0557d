// A shared library opened at run time, for dependencies that only some commands need: opening
// them on first use keeps the start-up of every other command free of their loading cost.
#pragma once

#include <string>

#include "platform/errors/errors.h"

namespace platform::sys {

class SharedLibrary {
 public:
  // Opens the library by file name, searched for the way the system's loader searches.
  static Result<SharedLibrary> Open(const std::string& name);

  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of an exported symbol; an error naming it when the library has none.
  Result<void*> Symbol(const std::string& name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace platform::sys
