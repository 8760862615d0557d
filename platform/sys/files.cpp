/*
 * Holds the file helpers that need no system-specific calls beyond the choice of separators:
 * directory listing, bounded reading of standard input, and path handling on plain text. The path
 * functions never touch the disk. They share VolumeLength and IsSeparator, so the rules for drive
 * letters and backslashes sit in one place.
 */
#include "platform/sys/files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform::sys {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
// The drive part of a path ("C:"), which DirName keeps in front.
std::size_t VolumeLength(std::string_view path) {
  const bool letter =
      !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
std::size_t VolumeLength(std::string_view) { return 0; }
#endif

// Counts down from one past the index, because an unsigned index could not go below 0 to end the
// loop.
std::size_t LastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

Result<std::vector<std::string>> ListDirectory(const std::string& path) {
  std::error_code error;
  // Going through u8string makes the bytes count as UTF-8 whatever the system's narrow encoding
  // is.
  std::filesystem::directory_iterator entries(
      std::filesystem::path(std::u8string(path.begin(), path.end())), error);
  std::vector<std::string> names;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::u8string name = entries->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // A failed increment also ends the loop, so names gathered before the error are dropped here.
  if (error) return Fail(Error("read directory " + path, Error(error.message(), error.value())));
  return names;
}

Result<std::string> ReadStandardInput(std::uint64_t max_bytes) {
  std::string content;
  char buffer[65536];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    if (content.size() + n > max_bytes) {
      return Fail("input is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
    }
    content.append(buffer, n);
    // A short count from fread means end of input or an error, and only ferror tells them apart.
    // Input of exactly 65536 bytes takes a second round that reads 0.
    if (n < sizeof buffer) {
      if (std::ferror(stdin)) return Fail(errors::FromErrno(errno != 0 ? errno : EIO));
      break;
    }
  }
  return content;
}

std::string DirName(std::string_view path) {
  const std::string volume(path.substr(0, VolumeLength(path)));
  path.remove_prefix(volume.size());
  while (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
  std::size_t slash = LastSeparator(path);
  if (slash == std::string_view::npos) return volume + ".";
  // For "a//b" the last slash is at 2, which leaves "a/" and, once trimmed, "a". For "/file"
  // nothing is left, so the root separator itself is returned.
  std::string_view dir = path.substr(0, slash);
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.remove_suffix(1);
  if (dir.empty()) return volume + path.front();
  return volume + std::string(dir);
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  // A bare drive gets no separator: "C:" and "x" give "C:x", relative to that drive's current
  // folder, while "C:\x" would start at its root.
  if (!IsSeparator(out.back()) && VolumeLength(out) != out.size()) out += kSeparator;
  out += b;
  return out;
}

bool IsAbsolutePath(std::string_view path) {
  const std::size_t volume = VolumeLength(path);
  return path.size() > volume && IsSeparator(path[volume]);
}

}  // namespace platform::sys
