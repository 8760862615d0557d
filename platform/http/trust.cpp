#include "platform/http/trust.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/sys/environment.h"
#include "platform/sys/files.h"

namespace platform::http::internal {
namespace {

// A system's bundle runs to a few hundred KiB; a file far larger is no certificate file.
constexpr std::uint64_t kMaxCertificateFileBytes = 16 << 20;

// As in the system's other lists of folders (PATH): Windows' paths hold ":" after the drive.
#ifdef _WIN32
constexpr char kFolderSeparator = ';';
#else
constexpr char kFolderSeparator = ':';
#endif

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

std::vector<std::string> SplitFolders(std::string_view folders) {
  std::vector<std::string> list;
  while (true) {
    std::size_t separator = folders.find(kFolderSeparator);
    if (std::string_view folder = folders.substr(0, separator); !folder.empty())
      list.emplace_back(folder);
    if (separator == std::string_view::npos) break;
    folders.remove_prefix(separator + 1);
  }
  return list;
}

std::string CertificatesInFolder(const std::string& folder) {
  std::string certificates;
  if (auto names = sys::ListDirectory(folder)) {
    for (const std::string& name : *names)
      certificates += CertificatesInFile(sys::JoinPath(folder, name));
  }
  return certificates;
}

// Certificates joined into one text, each once: a system's folder holds its own bundle and, under a
// second name, a link to each certificate file, so most of them turn up two or three times.
class CertificateSet {
 public:
  // Adds the blocks of CertificateBlocks' text that are not in the set yet.
  void Add(std::string_view blocks) {
    std::size_t at = 0;
    while ((at = blocks.find(kEnd)) != std::string_view::npos) {
      std::size_t end = at + kEnd.size();
      std::string_view block = blocks.substr(0, end);
      if (seen_.insert(Key(block)).second) {
        text_.append(block);
        text_ += '\n';
      }
      blocks.remove_prefix(std::min(end + 1, blocks.size()));
    }
  }

  std::string Take() { return std::move(text_); }
  bool empty() const { return text_.empty(); }

 private:
  // The same certificate written with other line breaks (CRLF, another width) is still the same.
  static std::string Key(std::string_view block) {
    std::string key;
    key.reserve(block.size());
    for (char c : block) {
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') key += c;
    }
    return key;
  }

  std::unordered_set<std::string> seen_;
  std::string text_;
};

}  // namespace

std::string CertificateBlocks(std::string_view pem) {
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
  for (const std::string& folder : SplitFolders(folders))
    certificates += CertificatesInFolder(folder);
  return certificates;
}

TrustPlaces LinuxTrustPlaces() {
  return {{"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
           "/etc/ssl/ca-bundle.pem", "/etc/pki/tls/cacert.pem",
           "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem"},
          {"/etc/ssl/certs", "/etc/pki/tls/certs"}};
}

Result<std::string> SystemCertificates(const TrustPlaces& defaults) {
  std::vector<std::string> files = defaults.files;
  if (std::string file = sys::GetEnv("SSL_CERT_FILE").value_or(""); !file.empty()) files = {file};
  std::vector<std::string> folders = defaults.folders;
  if (std::string set = sys::GetEnv("SSL_CERT_DIR").value_or(""); !set.empty())
    folders = SplitFolders(set);

  CertificateSet trusted;
  // Only the first bundle there is counts, whatever it holds.
  for (const std::string& file : files) {
    if (auto info = sys::Stat(file); !info || info->kind != sys::FileKind::Regular) continue;
    trusted.Add(CertificatesInFile(file));
    break;
  }
  for (const std::string& folder : folders) trusted.Add(CertificatesInFolder(folder));
  if (!trusted.empty()) return trusted.Take();

  std::string places;
  for (const auto* list : {&files, &folders}) {
    for (const std::string& place : *list) places += (places.empty() ? "" : ", ") + place;
  }
  return Fail(
      fmt::format("no certificate authority to check the server against: the kubeconfig names none "
                  "and none was found in {}",
                  places));
}

}  // namespace platform::http::internal
