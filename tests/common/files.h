// Scratch folders and files for tests: created owner-only, removed when the test is done.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace tests::common {

// A fresh folder in the system's temporary folder, removed with everything in it on destruction.
// Throws when no folder can be made, which fails the test that wanted it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name inside the folder.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// Writes the file (owner read/write only), replacing what was there.
platform::Result<void> WriteFile(const std::string& path, std::string_view content);
// Writes a script the owner may run (mode 0700).
platform::Result<void> WriteExecutable(const std::string& path, std::string_view content);

}  // namespace tests::common
