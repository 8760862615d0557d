// Which proxy a request goes through. One rule for every request, decided here rather than by
// libcurl's own environment lookup (which honours ALL_PROXY, proxies loopback servers and reads
// NO_PROXY even for a configured proxy):
// - a configured proxy takes every request, whatever the environment says;
// - otherwise HTTPS_PROXY (https URLs) or HTTP_PROXY (http URLs), upper case before lower case,
//   unless NO_PROXY exempts the host or the host is loopback (localhost, 127.0.0.0/8, ::1).
//   ALL_PROXY is not used; HTTP_PROXY is not used when REQUEST_METHOD says we run as a CGI program.
// NO_PROXY is a comma-separated list of "*", IP addresses, CIDR ranges and domain names, each with
// an optional ":port"; "example.com" matches it and its subdomains, ".example.com" and
// "*.example.com" only the subdomains.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::http {

struct ProxyEnvironment {
  std::string https_proxy;
  std::string http_proxy;
  std::string no_proxy;
  bool cgi = false;
  // The variables the proxies came from, for messages ("https_proxy" when only that is set).
  std::string https_proxy_variable = "HTTPS_PROXY";
  std::string http_proxy_variable = "HTTP_PROXY";

  // HTTPS_PROXY/https_proxy, HTTP_PROXY/http_proxy, NO_PROXY/no_proxy and REQUEST_METHOD.
  static ProxyEnvironment FromProcess();
};

// The proxy URL for a request to scheme://host:port (host without IPv6 brackets, port always
// given), or "" for a direct connection. A proxy address without "://" is the host:port of an
// http proxy; one with a scheme other than http, https, socks5 or socks5h (names resolved by the
// proxy) is refused: `unsupported proxy scheme "ftp" in HTTPS_PROXY; it must be http, https,
// socks5 or socks5h`.
Result<std::string> ProxyFromEnvironment(std::string_view scheme, std::string_view host,
                                         std::string_view port,
                                         const ProxyEnvironment& environment);

}  // namespace platform::http
