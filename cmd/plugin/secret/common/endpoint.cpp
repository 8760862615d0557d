#include "cmd/plugin/secret/common/endpoint.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/logged_failure.h"
#include "platform/text/text.h"

namespace secret {
namespace {

using platform::text::Quote;

bool IsSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) {
  return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where "://" ends the URL's scheme, or npos when the text has no scheme.
std::size_t SchemeLength(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0 || !IsSchemeStart(url[0]))
    return std::string_view::npos;
  for (std::size_t i = 1; i < colon; ++i) {
    if (!IsSchemeChar(url[i])) return std::string_view::npos;
  }
  return colon;
}

}  // namespace

std::string SchemeOf(std::string_view url) {
  const std::size_t length = SchemeLength(url);
  if (length == std::string_view::npos) return "";
  return platform::text::ToLower(url.substr(0, length));
}

platform::Result<std::string> CheckEndpoint(std::string_view endpoint,
                                            std::string_view context_name) {
  const std::string shown =
      fmt::format("the endpoint {} of context {}", Quote(endpoint), Quote(context_name));
  const std::size_t length = SchemeLength(endpoint);
  if (length == std::string_view::npos)
    return LogAndFail(fmt::format("{} has no scheme; write https://{}", shown, endpoint));
  const std::string scheme = SchemeOf(endpoint);
  const std::string_view rest = endpoint.substr(length + 3);
  if (scheme != "https" && scheme != "http") {
    return LogAndFail(fmt::format("{} has the scheme {}; write https://{}", shown,
                                  Quote(endpoint.substr(0, length)), rest));
  }
  if (const std::size_t extra = endpoint.find_first_of("?#"); extra != std::string_view::npos) {
    return LogAndFail(
        fmt::format("{} holds a query or fragment; write {}", shown, endpoint.substr(0, extra)));
  }
  std::string_view base = endpoint;
  while (base.size() > length + 3 && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

std::string HostPortOf(std::string_view url) {
  const std::string scheme = SchemeOf(url);
  if (!scheme.empty()) url.remove_prefix(SchemeLength(url) + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t at = url.rfind('@'); at != std::string_view::npos)
    url.remove_prefix(at + 1);
  const std::size_t bracket = url.rfind(']');
  const std::size_t colon = url.rfind(':');
  const bool has_port =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  if (has_port) return std::string(url);
  std::string_view port = "80";
  if (scheme == "https") port = "443";
  if (scheme.starts_with("socks")) port = "1080";
  return fmt::format("{}:{}", url, port);
}

}  // namespace secret
