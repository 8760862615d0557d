/*
 * Builds HTTP requests, checks them and looks up their headers. NewRequest runs CheckRequest,
 * which tests the method, the URL and then the headers, and stops at the first failure. SetHeader
 * checks nothing, so a header set later is covered only by another CheckRequest or CheckHeaders.
 * URLs go through RedactURL before they enter an error message.
 */
#include "platform/http/request.h"

#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "platform/text/text.h"

namespace platform::http {
namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Refuses the empty string, spaces and control characters, so a method or header name cannot break
// up the line it is written on.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

Result<void> CheckURL(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return Fail("out of memory");
  // Any scheme parses, so that the refusal below names it (a libcurl built for HTTP alone would
  // refuse every other scheme with its own words).
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return Fail(fmt::format("parse {}: {}", text::Quote(RedactURL(url)), curl_url_strerror(code)));
  }
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return Fail(fmt::format("parse {}: missing protocol scheme", text::Quote(RedactURL(url))));
  }
  // Copied before curl_free, since libcurl allocated the string and name is still needed below.
  std::string name = text::ToLower(scheme);
  curl_free(scheme);
  if (name != "http" && name != "https") {
    return Fail(fmt::format("unsupported protocol scheme {} in {}", text::Quote(name),
                            text::Quote(RedactURL(url))));
  }
  return {};
}

}  // namespace

// Gives the first match, ignoring case, or null. The pointer leads into headers and is no longer
// valid once that header is removed or the list reallocates.
const std::string* FindHeader(const Headers& headers, std::string_view name) {
  std::string wanted = text::ToLower(name);
  for (const Header& header : headers) {
    if (text::ToLower(header.name) == wanted) return &header.value;
  }
  return nullptr;
}

// Drops every header of that name in any case and appends the new one, so its position may change.
// The lower-case copy is made first because name is moved from at the end.
void Request::SetHeader(std::string name, std::string value) {
  std::string wanted = text::ToLower(name);
  std::erase_if(headers, [&](const Header& h) { return text::ToLower(h.name) == wanted; });
  headers.push_back({std::move(name), std::move(value)});
}

Result<Request> NewRequest(std::string method, std::string url, std::string body) {
  Request request{std::move(method), std::move(url), std::move(body), {}};
  if (auto checked = CheckRequest(request); !checked) return Fail(checked.error());
  return request;
}

Result<void> CheckRequest(const Request& request) {
  if (!IsToken(request.method))
    return Fail(fmt::format("invalid method {}", text::Quote(request.method)));
  if (auto checked = CheckURL(request.url); !checked) return checked;
  return CheckHeaders(request.headers);
}

// A CR or LF would end the header line and let the rest of the value pass for another header; a
// NUL would cut it short as a C string.
Result<void> CheckHeaders(const Headers& headers) {
  for (const Header& header : headers) {
    if (!IsToken(header.name)) {
      return Fail(fmt::format("invalid header field name {}", text::Quote(header.name)));
    }
    // The value itself may be a credential, so only the field is named.
    if (header.value.find_first_of("\r\n", 0) != std::string::npos ||
        header.value.find('\0') != std::string::npos) {
      return Fail(fmt::format("invalid header field value for {}", text::Quote(header.name)));
    }
  }
  return {};
}

std::string RedactURL(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  // Takes the last "@" before the path, so a password that itself contains "@" is hidden whole,
  // while an "@" in the path or query is left alone.
  std::size_t at = url.rfind('@', authority_end == 0 ? 0 : authority_end - 1);
  if (at == std::string_view::npos || at < authority) return std::string(url);
  return fmt::format("{}xxxxx@{}", url.substr(0, authority), url.substr(at + 1));
}

}  // namespace platform::http
