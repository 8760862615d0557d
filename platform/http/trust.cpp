#include "platform/http/trust.h"

#include <cstdint>

#include "platform/sys/files.h"

namespace platform::http::detail {
namespace {

// A system's bundle runs to a few hundred KiB; a file far larger is no certificate file.
constexpr std::uint64_t kMaxCertificateFileBytes = 16 << 20;

// As in the system's other lists of folders (PATH): Windows' paths hold ":" after the drive.
#ifdef _WIN32
constexpr char kFolderSeparator = ';';
#else
constexpr char kFolderSeparator = ':';
#endif

}  // namespace

std::string CertificateBlocks(std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::string blocks;
  std::size_t at = 0;
  while ((at = pem.find(kBegin, at)) != std::string_view::npos) {
    std::size_t end = pem.find(kEnd, at + kBegin.size());
    if (end == std::string_view::npos) break;
    blocks.append(pem.substr(at, end + kEnd.size() - at));
    blocks += '\n';
    at = end + kEnd.size();
  }
  return blocks;
}

std::string CertificatesInFile(const std::string& path) {
  // Only regular files: opening a named pipe would wait for a writer.
  auto info = sys::Stat(path);
  if (!info || info->kind != sys::FileKind::Regular) return {};
  auto content = sys::ReadFile(path, kMaxCertificateFileBytes);
  return content ? CertificateBlocks(*content) : std::string();
}

std::string CertificatesInFolders(std::string_view folders) {
  std::string certificates;
  while (true) {
    std::size_t colon = folders.find(kFolderSeparator);
    std::string folder(folders.substr(0, colon));
    if (!folder.empty()) {
      if (auto names = sys::ListDirectory(folder)) {
        for (const std::string& name : *names) {
          certificates += CertificatesInFile(sys::JoinPath(folder, name));
        }
      }
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return certificates;
}

}  // namespace platform::http::detail
