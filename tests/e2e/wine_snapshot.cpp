/*
 * Scans /proc and writes one line of text for each process that looks like part of Wine. Helpers
 * read the small files and the links under each process folder, and the loop filters and joins
 * what they return. A process can end while it is being read, so an unreadable file gives empty
 * text and an unreadable link gives "-".
 */
#include "tests/e2e/wine_snapshot.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {
namespace {

// Only the first 400 bytes are returned, so a longer command line is cut, and the filter sees just
// that part.
std::string ReadSmall(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.substr(0, 400);
}

std::string Link(const std::filesystem::path& path) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(path, error);
  return error ? "-" : target.string();
}

}  // namespace

std::string WineProcessSnapshot() {
  std::ostringstream out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command = ReadSmall(entry.path() / "cmdline");
    // The kernel separates arguments with NUL bytes; blanks keep the listing printable.
    for (char& c : command) {
      if (c == '\0') c = ' ';
    }
    if (command.find("wine") == std::string::npos && command.find(".exe") == std::string::npos)
      continue;
    // stat: "pid (name) state ppid ..."; the name may hold blanks, so read from the last ')'.
    std::string stat = ReadSmall(entry.path() / "stat");
    std::string state = "?", parent = "?";
    if (std::size_t close = stat.rfind(')'); close != std::string::npos) {
      std::istringstream fields(stat.substr(close + 1));
      fields >> state >> parent;
    }
    out << "  pid " << pid << " parent " << parent << " state " << state << " wait "
        << ReadSmall(entry.path() / "wchan") << " | " << command << "| in "
        << Link(entry.path() / "fd/0") << " out " << Link(entry.path() / "fd/1") << " err "
        << Link(entry.path() / "fd/2") << "\n";
  }
  return out.str();
}

}  // namespace e2e
