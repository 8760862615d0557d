/*
 * Implements the file helpers with Win32 calls. Paths arrive as UTF-8 and are widened before each
 * system call, and Windows error codes are translated so that callers see the same kind of Error
 * as on POSIX. Handle closes opened files on every return. CreationSecurity turns the mode into
 * security attributes for whatever gets created.
 */
#include "platform/sys/files.h"

#include "platform/sys/windows_api.h"

#include <cerrno>

#include "platform/sys/windows_util.h"

namespace platform::sys {
namespace {

// Owns one handle and closes it once; copying is deleted because two owners would close it twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, while other Win32 calls return null, so
  // both count as not open.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// INVALID_FILE_ATTRIBUTES when the path cannot be looked up.
DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = Attributes(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so testing the directory bit alone would take a
  // missing path for a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes) {
  const std::wstring wide = windows::Widen(path);
  // Without this check, opening a directory would fail as access denied, which hides the real
  // reason.
  if (IsDirectory(wide)) return Fail(errors::FromErrno(EISDIR));
  Handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return Fail(windows::LastError());
  std::string content;
  LARGE_INTEGER size{};
  // Only disk files have a size to check in advance. Pipes and devices are bounded by the check
  // inside the loop, which also catches a file that grows while it is read.
  if (::GetFileType(file.get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.get(), &size)) {
    if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
      return Fail("file is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    }
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      // A pipe reports this once its writer has closed, which is the normal end of the data.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      return Fail(windows::LastError());
    }
    if (n == 0) break;
    if (content.size() + n > max_bytes) {
      return Fail("file is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    }
    content.append(buffer, n);
  }
  return content;
}

Result<FileInfo> Stat(const std::string& path) {
  const DWORD attributes = Attributes(windows::Widen(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(windows::LastError());
  FileInfo result;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.kind = FileKind::Directory;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    result.kind = FileKind::Other;
  } else {
    result.kind = FileKind::Regular;
  }
  // Mount points and other reparse points count here too, not just symbolic links.
  result.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return result;
}

Result<void> MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  const std::wstring wide = windows::Widen(path);
  if (const DWORD attributes = Attributes(wide); attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return Fail("mkdir " + path + ": not a directory", ENOTDIR);
  }
  std::string parent = DirName(path);
  // A drive root ends the climb: DirName of "C:\" is "C:\" again, and without the comparison the
  // recursion would not stop when the drive is absent.
  if (parent != path && parent != ".") {
    if (auto made = MakeDirs(parent, mode); !made) return made;
  }
  // Has to outlive the call below, which receives a pointer from it.
  windows::CreationSecurity security(mode);
  if (!::CreateDirectoryW(wide.c_str(), static_cast<SECURITY_ATTRIBUTES*>(security.attributes()))) {
    const DWORD error = ::GetLastError();
    // Another process may have created the directory since the first look, which is fine. The same
    // code also comes back when a file has that name, so the kind is checked.
    if (error != ERROR_ALREADY_EXISTS || !IsDirectory(wide)) {
      return Fail(Error("mkdir " + path, windows::FromWindowsError(error)));
    }
  }
  return {};
}

Result<void> AppendFile(const std::string& path, std::string_view bytes, unsigned mode) {
  const std::wstring wide = windows::Widen(path);
  windows::CreationSecurity security(mode);
  // FILE_APPEND_DATA alone makes every write land at the end, as O_APPEND does.
  Handle file(::CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            static_cast<SECURITY_ATTRIBUTES*>(security.attributes()), OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    // Saved first, because IsDirectory makes a system call that can overwrite the last error.
    const DWORD error = ::GetLastError();
    const Error cause =
        IsDirectory(wide) ? errors::FromErrno(EISDIR) : windows::FromWindowsError(error);
    return Fail(Error("open " + path, cause));
  }
  while (!bytes.empty()) {
    // WriteFile counts in a 32-bit DWORD, so larger input goes out in pieces of at most 1 GiB: 2.5
    // GiB takes two full pieces and one of 0.5 GiB.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      return Fail(Error("write " + path, windows::LastError()));
    }
    // Advances by what was really written, not by the size asked for.
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace platform::sys
