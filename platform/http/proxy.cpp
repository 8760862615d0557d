/*
 * Chooses the proxy for one request from proxy settings held as plain values. FromProcess reads
 * the process variables into a ProxyEnvironment, and ProxyFromEnvironment then decides from its
 * arguments alone. The scheme picks the setting; an empty setting, an empty host or a loopback
 * host means a direct connection, and the NO_PROXY list is tried after that. The proxy address is
 * checked last, so a bad one goes unreported for a host that is reached directly. IPv4 and IPv6
 * addresses share one 16-byte form, so both are compared the same way.
 */
#include "platform/http/proxy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/sys/environment.h"
#include "platform/text/text.h"

namespace platform::http {
namespace {

// An IP address; IPv4 ones are kept in their IPv4-mapped IPv6 form.
struct IP {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;
};

std::optional<IP> ParseIPv4(std::string_view s, IP ip = {}) {
  int parts = 0;
  std::size_t at = 0;
  while (parts < 4) {
    std::size_t end = s.find('.', at);
    std::string_view part =
        s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // A leading zero is refused because some parsers read "010" as octal 8. Three digits at most
    // keep value below 1000, so it cannot overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    ip.bytes[12 + parts++] = static_cast<std::uint8_t>(value);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (parts != 4 || s.find('.', at) != std::string_view::npos) return std::nullopt;
  ip.bytes[10] = ip.bytes[11] = 0xff;
  ip.v4 = true;
  return ip;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups before "::" collect in head and those after it in tail; head is written from the front,
// tail against the end, and the gap stays zero. "fd00::5" gives head {fd00} and tail {5}, so bytes
// 0 and 1 are fd 00 and byte 15 is 5.
std::optional<IP> ParseIPv6(std::string_view s) {
  std::vector<std::uint16_t> head, tail;
  std::vector<std::uint16_t>* groups = &head;
  std::optional<IP> embedded;
  if (s.starts_with("::")) {
    groups = &tail;
    s.remove_prefix(2);
    if (s.empty()) return IP{};
  }
  while (!s.empty()) {
    std::size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    // Dotted IPv4 is accepted as the last group only; anywhere else it falls through to the hex
    // check, which refuses the dot.
    if (group.find('.') != std::string_view::npos && colon == std::string_view::npos) {
      embedded = ParseIPv4(group);
      if (!embedded) return std::nullopt;
      s = {};
      break;
    }
    if (group.empty() || group.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : group) {
      if (HexDigit(c) < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(HexDigit(c));
    }
    groups->push_back(static_cast<std::uint16_t>(value));
    if (colon == std::string_view::npos) break;
    s.remove_prefix(colon + 1);
    if (s.starts_with(":")) {
      if (groups == &tail) return std::nullopt;  // a second "::"
      groups = &tail;
      s.remove_prefix(1);
    } else if (s.empty()) {
      return std::nullopt;  // a trailing single ":"
    }
  }
  std::size_t total = head.size() + tail.size() + (embedded ? 2 : 0);
  bool compressed = groups == &tail;
  // Without "::" exactly eight groups are needed; with it at most seven, since "::" has to stand
  // for at least one.
  if (total > 8 || (!compressed && total != 8) || (compressed && total == 8)) return std::nullopt;
  IP ip;
  for (std::size_t i = 0; i < head.size(); ++i) {
    ip.bytes[2 * i] = static_cast<std::uint8_t>(head[i] >> 8);
    ip.bytes[2 * i + 1] = static_cast<std::uint8_t>(head[i]);
  }
  std::size_t start = 8 - tail.size() - (embedded ? 2 : 0);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    ip.bytes[2 * (start + i)] = static_cast<std::uint8_t>(tail[i] >> 8);
    ip.bytes[2 * (start + i) + 1] = static_cast<std::uint8_t>(tail[i]);
  }
  if (embedded) {
    for (int i = 12; i < 16; ++i) ip.bytes[i] = embedded->bytes[i];
  }
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  ip.v4 = std::equal(std::begin(kMapped), std::end(kMapped), ip.bytes.begin());
  return ip;
}

std::optional<IP> ParseIP(std::string_view s) {
  if (s.find(':') != std::string_view::npos) return ParseIPv6(s);
  return ParseIPv4(s);
}

bool IsLoopback(const IP& ip) {
  if (ip.v4) return ip.bytes[12] == 127;
  for (int i = 0; i < 15; ++i) {
    if (ip.bytes[i] != 0) return false;
  }
  return ip.bytes[15] == 1;
}

struct CIDR {
  IP base;
  int bits = 0;  // counted within the address's own length (32 or 128)

  bool Contains(const IP& ip) const {
    if (ip.v4 != base.v4) return false;
    int offset = base.v4 ? 12 : 0;
    for (int bit = 0; bit < bits; ++bit) {
      int index = offset + bit / 8;
      int mask = 0x80 >> (bit % 8);
      if ((ip.bytes[index] & mask) != (base.bytes[index] & mask)) return false;
    }
    return true;
  }
};

std::optional<CIDR> ParseCIDR(std::string_view s) {
  std::size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = ParseIP(s.substr(0, slash));
  std::string_view length = s.substr(slash + 1);
  if (!ip || length.empty() || length.size() > 3) return std::nullopt;
  int bits = 0;
  for (char c : length) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  if (bits > (ip->v4 ? 32 : 128)) return std::nullopt;
  return CIDR{*ip, bits};
}

// "host:port" or "[host]:port"; nothing when there is no port part.
std::optional<std::pair<std::string_view, std::string_view>> SplitHostPort(std::string_view s) {
  if (s.starts_with("[")) {
    std::size_t close = s.find(']');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':')
      return std::nullopt;
    return std::pair{s.substr(1, close - 1), s.substr(close + 2)};
  }
  std::size_t colon = s.find(':');
  // A second colon without brackets means a bare IPv6 address such as "fd00::5", whose last group
  // must not be taken for a port.
  if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos)
    return std::nullopt;
  return std::pair{s.substr(0, colon), s.substr(colon + 1)};
}

// The host must arrive in lower case, because entries are lowered here and then compared byte by
// byte. An entry is tried as "*", a range, an address and last a domain name; the first match ends
// the search.
bool Exempted(std::string_view host, std::string_view port, const std::optional<IP>& ip,
              std::string_view no_proxy) {
  std::size_t at = 0;
  while (at <= no_proxy.size()) {
    std::size_t comma = no_proxy.find(',', at);
    if (comma == std::string_view::npos) comma = no_proxy.size();
    std::string entry = text::ToLower(text::TrimSpace(no_proxy.substr(at, comma - at)));
    // Moved on before any continue below, or a skipped entry would be read again forever. After
    // the last entry it is size + 1, which ends the loop.
    at = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (auto cidr = ParseCIDR(entry)) {
      if (ip && cidr->Contains(*ip)) return true;
      continue;
    }
    std::string_view entry_host = entry;
    std::string_view entry_port;
    if (auto split = SplitHostPort(entry)) {
      // An entry such as ":443" names no host; kept, it would turn into the suffix "." and match a
      // host written with a trailing dot.
      if (split->first.empty()) continue;
      entry_host = split->first;
      entry_port = split->second;
    }
    if (auto entry_ip = ParseIP(entry_host)) {
      if (ip && entry_ip->bytes == ip->bytes && (entry_port.empty() || entry_port == port))
        return true;
      continue;
    }
    if (entry_host.starts_with("*.")) entry_host.remove_prefix(1);
    // "cluster.test" becomes the suffix ".cluster.test", which fits "api.cluster.test" but not
    // "notcluster.test"; the name itself is compared without the added dot. An entry that already
    // starts with a dot skips that second comparison.
    bool also_itself = !entry_host.starts_with(".");
    std::string suffix(also_itself ? 1 : 0, '.');
    suffix += entry_host;
    bool matches =
        host.ends_with(suffix) || (also_itself && host == std::string_view(suffix).substr(1));
    if (matches && (entry_port.empty() || entry_port == port)) return true;
  }
  return false;
}

// An address without a scheme of its own ("proxy.example:3128") is an http proxy; a scheme is
// never rewritten, so one that is not understood is refused rather than read as a host name.
Result<std::string> NormalizeProxy(const std::string& proxy, std::string_view variable) {
  std::size_t separator = proxy.find("://");
  if (separator == std::string::npos) return "http://" + proxy;
  std::string scheme = text::ToLower(std::string_view(proxy).substr(0, separator));
  if (scheme == "http" || scheme == "https" || scheme == "socks5" || scheme == "socks5h")
    return proxy;
  // Names the scheme and the variable but not the address, which may carry a password.
  return Fail(
      fmt::format("unsupported proxy scheme {} in {}; it must be http, https, socks5 or socks5h",
                  text::Quote(scheme), variable));
}

// A variable set to the empty string counts as unset, so an empty upper-case one still lets the
// lower-case one through.
std::pair<std::string, std::string> FirstSet(const char* upper, const char* lower) {
  std::string value = sys::GetEnv(upper).value_or("");
  if (!value.empty()) return {value, upper};
  return {sys::GetEnv(lower).value_or(""), lower};
}

}  // namespace

ProxyEnvironment ProxyEnvironment::FromProcess() {
  ProxyEnvironment environment;
  std::tie(environment.https_proxy, environment.https_proxy_variable) =
      FirstSet("HTTPS_PROXY", "https_proxy");
  std::tie(environment.http_proxy, environment.http_proxy_variable) =
      FirstSet("HTTP_PROXY", "http_proxy");
  environment.no_proxy = FirstSet("NO_PROXY", "no_proxy").first;
  environment.cgi = !sys::GetEnv("REQUEST_METHOD").value_or("").empty();
  return environment;
}

Result<std::string> ProxyFromEnvironment(std::string_view scheme, std::string_view host,
                                         std::string_view port,
                                         const ProxyEnvironment& environment) {
  std::string proxy;
  std::string_view variable;
  // There is no fallback from one setting to the other, and any other scheme leaves proxy empty.
  // CGI servers pass request headers on as HTTP_ variables, so a client's "Proxy" header would
  // show up as HTTP_PROXY; that is why cgi rules it out.
  if (text::ToLower(scheme) == "https") {
    proxy = environment.https_proxy;
    variable = environment.https_proxy_variable;
  } else if (text::ToLower(scheme) == "http" && !environment.cgi) {
    proxy = environment.http_proxy;
    variable = environment.http_proxy_variable;
  }
  if (proxy.empty() || host.empty()) return std::string();
  if (host == "localhost") return std::string();
  // Stays empty for a host name. Names are not resolved here, so address and range entries cannot
  // exempt them.
  std::optional<IP> ip = ParseIP(host);
  if (ip && IsLoopback(*ip)) return std::string();
  if (Exempted(text::ToLower(text::TrimSpace(host)), port, ip, environment.no_proxy))
    return std::string();
  return NormalizeProxy(proxy, variable);
}

}  // namespace platform::http
