#include "platform/http/pem.h"

#include "platform/text/base64.h"

namespace platform::http {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The label of a "-----BEGIN <label>-----" or "-----END <label>-----" line, or nothing.
bool Label(std::string_view line, std::string_view marker, std::string_view& label) {
  if (!line.starts_with(marker) || !line.ends_with(kDashes) || line.size() < marker.size() + kDashes.size()) {
    return false;
  }
  label = line.substr(marker.size(), line.size() - marker.size() - kDashes.size());
  return true;
}

}  // namespace

Result<std::vector<PemBlock>> ReadPem(std::string_view text) {
  std::vector<PemBlock> blocks;
  PemBlock* open = nullptr;
  std::string base64;
  bool headers_done = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view label;
    if (open == nullptr) {
      if (Label(line, kBegin, label)) {
        open = &blocks.emplace_back(PemBlock{std::string(label), {}, false});
        base64.clear();
        headers_done = false;
      }
      continue;
    }
    if (Label(line, kEnd, label)) {
      if (label != open->label) return Fail("the PEM block " + open->label + " ends as " + std::string(label));
      auto der = text::DecodeBase64(base64);
      if (!der) return Fail("the PEM block " + open->label + " is not valid base64");
      open->der = std::move(*der);
      open = nullptr;
      continue;
    }
    // RFC 1421 headers ("Proc-Type: 4,ENCRYPTED") come before the base64 lines.
    if (!headers_done && line.find(':') != std::string_view::npos) {
      if (line.starts_with("Proc-Type:") && line.find("ENCRYPTED") != std::string_view::npos) open->encrypted = true;
      continue;
    }
    headers_done = true;
    base64 += line;
  }
  if (open != nullptr) return Fail("the PEM block " + open->label + " has no end line");
  return blocks;
}

}  // namespace platform::http
