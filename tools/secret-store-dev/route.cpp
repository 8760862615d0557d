/*
 * Turns a request target into a namespace, a resource and an optional name, and makes the form of
 * it that goes in a log. ParseRoute cuts the query, splits on slashes and looks for the fixed API
 * segments. Decoding comes after the split, so an encoded slash stays inside its name.
 */
#include "tools/secret-store-dev/route.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace tools::secret_store_dev {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A malformed or cut-off escape is copied as it stands: "%2" and "%zz" come out unchanged,
    // while "%2F" gives "/".
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Empty segments are kept: "/a//b" gives "", "a", "", "b". The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      segments.push_back(path.substr(start));
      return segments;
    }
    segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

bool IsResource(std::string_view resource) {
  return std::find(kResources.begin(), kResources.end(), resource) != kResources.end();
}

std::optional<Route> ParseRoute(std::string_view target, std::string_view api_group) {
  std::vector<std::string_view> segments = Segments(target.substr(0, target.find('?')));
  for (std::size_t i = 0; i + 5 < segments.size(); ++i) {
    if (segments[i] != "apis" || segments[i + 1] != api_group || segments[i + 2] != "v1alpha1" ||
        segments[i + 3] != "namespaces") {
      continue;
    }
    // Counts from the namespace on: 2 is a collection, 3 an item.
    // "/apis/G/v1alpha1/namespaces/n/keyvaluesecrets/x" has 8 segments and matches at i = 1,
    // leaving 3.
    std::size_t rest = segments.size() - (i + 4);
    if ((rest != 2 && rest != 3) || !IsResource(segments[i + 5])) return std::nullopt;
    Route route{PercentDecode(segments[i + 4]), std::string(segments[i + 5]), std::nullopt};
    if (rest == 3) route.name = PercentDecode(segments[i + 6]);
    return route;
  }
  return std::nullopt;
}

std::string LoggablePath(std::string_view target) {
  std::string out;
  for (char c : target.substr(0, target.find('?'))) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

}  // namespace tools::secret_store_dev
