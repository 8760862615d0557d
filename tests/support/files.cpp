/*
 * Creates scratch folders and files with exact permissions. WriteFile and WriteExecutable share
 * one writer and differ only in the mode, while TempDir owns a uniquely named folder and deletes
 * it with its contents when destroyed.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tests::support {
namespace {

platform::Result<void> WriteWithMode(const std::string& path, std::string_view content, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return platform::Wrap("cannot write " + path, platform::errors::FromErrno(errno));
  // The mode given to open() only applies to new files.
  fchmod(fd, mode);
  std::size_t done = 0;
  // write() may take only part of the content, so the loop continues from `done`.
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close() may overwrite errno.
      int error = errno;
      close(fd);
      return platform::Wrap("cannot write " + path, platform::errors::FromErrno(error));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close.
  if (close(fd) != 0) return platform::Wrap("cannot write " + path, platform::errors::FromErrno(errno));
  return {};
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/secret-test-XXXXXX";
  // mkdtemp() replaces the six X characters in place, so it needs a writable, terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Only builds the path; nothing is created.
std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

platform::Result<void> WriteFile(const std::string& path, std::string_view content) {
  return WriteWithMode(path, content, 0600);
}

platform::Result<void> WriteExecutable(const std::string& path, std::string_view content) {
  return WriteWithMode(path, content, 0700);
}

}  // namespace tests::support
