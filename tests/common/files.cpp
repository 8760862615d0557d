#include "tests/common/files.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tests::common {
namespace {

namespace fs = std::filesystem;

platform::Result<void> WriteWithMode(const std::string& path, std::string_view content,
                                     fs::perms mode) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return platform::Wrap("cannot write " + path, platform::errors::FromErrno(errno));
  // Narrowed before the content goes in; a file that was there keeps its old mode otherwise.
  std::error_code error;
  fs::permissions(path, mode, fs::perm_options::replace, error);
  if (error)
    return platform::Wrap("cannot write " + path, platform::Error(error.message(), error.value()));
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  if (!file) return platform::Wrap("cannot write " + path, platform::errors::FromErrno(errno));
  return {};
}

}  // namespace

TempDir::TempDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) throw std::runtime_error("cannot find the temporary folder: " + error.message());
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    const auto end = std::to_chars(suffix, suffix + sizeof suffix, random(), 16).ptr;
    const fs::path candidate = base / ("secret-test-" + std::string(suffix, end));
    // False without an error means the name exists already, so a folder that is accepted was
    // created by this very call.
    if (!fs::create_directory(candidate, error)) {
      if (error) break;
      continue;  // taken: try another name
    }
    fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) {
      // A separate code keeps the permission error for the exception text below.
      std::error_code ignored;
      fs::remove(candidate, ignored);
      break;
    }
    path_ = candidate.string();
    return;
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string() +
                           (error ? ": " + error.message() : std::string()));
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return (fs::path(path_) / name).string(); }

platform::Result<void> WriteFile(const std::string& path, std::string_view content) {
  return WriteWithMode(path, content, fs::perms::owner_read | fs::perms::owner_write);
}

platform::Result<void> WriteExecutable(const std::string& path, std::string_view content) {
  return WriteWithMode(path, content, fs::perms::owner_all);
}

}  // namespace tests::common
