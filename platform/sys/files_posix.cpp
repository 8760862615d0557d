/*
 * Implements the file helpers with POSIX calls. Failures carry the errno value as their code, so
 * callers can test for ENOENT or EFBIG. FileDescriptor owns each opened file, which lets the
 * functions return early from any step. MakeDirs relies on DirName to climb towards the root.
 */
#include "platform/sys/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/file_descriptor.h"

namespace platform::sys {
Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(errors::FromErrno(errno));
  struct stat info {};
  // Asks about the open descriptor, not the path, so the checks apply to the very file that is
  // read even if the path is replaced meanwhile.
  if (fstat(fd.get(), &info) != 0) return Fail(errors::FromErrno(errno));
  if (S_ISDIR(info.st_mode)) return Fail(errors::FromErrno(EISDIR));
  std::string content;
  if (S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
      return Fail("file is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    }
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errors::FromErrno(errno));
    }
    if (n == 0) break;
    // Checked again while reading: a file can grow after fstat, and a pipe or device had no size
    // check at all. The test comes before the append, so content never exceeds max_bytes.
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) {
      return Fail("file is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Result<FileInfo> Stat(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Fail(errors::FromErrno(errno));
  FileInfo result;
  if (S_ISREG(info.st_mode)) {
    result.kind = FileKind::Regular;
  } else if (S_ISDIR(info.st_mode)) {
    result.kind = FileKind::Directory;
  } else {
    result.kind = FileKind::Other;
  }
  // stat followed the link, so a second look with lstat is needed to see the path itself. A link
  // that leads nowhere has already failed above with ENOENT.
  struct stat own {};
  result.link = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return result;
}

Result<void> MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return Fail("mkdir " + path + ": not a directory", ENOTDIR);
  }
  // Parents come first, since mkdir makes one level only. For "a/b/c" with nothing there, the
  // calls go down to "a", whose parent is ".", and then create "a", "a/b" and "a/b/c".
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto made = MakeDirs(parent, mode); !made) return made;
  }
  // EEXIST is accepted because another process may create the directory between the stat above and
  // this call.
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return Fail(Error("mkdir " + path, errors::FromErrno(errno)));
  }
  return {};
}

Result<void> AppendFile(const std::string& path, std::string_view bytes, unsigned mode) {
  FileDescriptor file(
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (file.get() < 0) return Fail(Error("open " + path, errors::FromErrno(errno)));
  // write may take fewer bytes than asked, so the rest is sent in further rounds. With empty bytes
  // the loop is skipped, but the file has been created.
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(Error("write " + path, errors::FromErrno(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace platform::sys
