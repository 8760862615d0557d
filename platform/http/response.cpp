#include "platform/http/response.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "platform/http/read_ahead.h"
#include "platform/sys/memory.h"
#include "platform/text/text.h"

namespace platform::http {
namespace {

bool IsCredentialHeader(std::string_view name) {
  std::string lower = text::ToLower(name);
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower == "set-cookie";
}

std::string DumpHeaders(const Headers& headers) {
  // Fields of the same name are shown together, in the order their names first appeared.
  std::vector<std::pair<std::string, std::vector<std::string>>> grouped;
  for (const Header& header : headers) {
    std::string lower = text::ToLower(header.name);
    auto it = std::find_if(grouped.begin(), grouped.end(),
                           [&](const auto& g) { return text::ToLower(g.first) == lower; });
    if (it == grouped.end()) {
      grouped.push_back({header.name, {}});
      it = std::prev(grouped.end());
    }
    it->second.push_back(IsCredentialHeader(header.name) ? "<redacted>" : header.value);
  }
  std::string out = "{";
  for (std::size_t i = 0; i < grouped.size(); ++i) {
    if (i > 0) out += ", ";
    out += text::Quote(grouped[i].first) + ":[";
    for (std::size_t j = 0; j < grouped[i].second.size(); ++j) {
      if (j > 0) out += ", ";
      out += text::Quote(grouped[i].second[j]);
    }
    out += "]";
  }
  return out + "}";
}

}  // namespace

void Body::ReadAhead() {
  if (source_) source_ = std::make_unique<internal::ReadAhead>(std::move(source_));
}

Result<std::size_t> Body::Read(std::span<char> buffer) {
  if (!source_ || buffer.empty()) return 0;
  return source_->Read(buffer);
}

Result<std::string> Body::ReadAll(std::size_t max_bytes, std::uint64_t expected) {
  if (expected > max_bytes)
    return Fail(fmt::format("response body is larger than {} bytes", max_bytes));
  std::string content;
  content.reserve(static_cast<std::size_t>(expected));
  if (expected >= sys::kHugePageWorthy) sys::AdviseHugePages(content.data(), content.capacity());
  std::array<char, 16384> chunk;
  for (;;) {
    auto n = Read(chunk);
    if (!n) return Fail(n.error());
    if (*n == 0) return content;
    if (content.size() + *n > max_bytes) {
      return Fail(fmt::format("response body is larger than {} bytes", max_bytes));
    }
    content.append(chunk.data(), *n);
  }
}

std::string Response::Dump() const {
  return fmt::format(
      "http::Response{{Status:{}, StatusCode:{}, Proto:{}, Header:{}, ContentLength:{}, Body:{}, "
      "Request:{{Method:{}, URL:{}}}}}",
      text::Quote(status), status_code, text::Quote(proto), DumpHeaders(headers), content_length,
      body.closed() ? "<closed>" : "<stream>", text::Quote(request_method),
      text::Quote(request_url));
}

std::string_view StandardReasonPhrase(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace platform::http
