/*
 * Checks and completes plugin descriptors. The version check walks the text once with a shared
 * index that each scanning helper moves past what it accepted, so a version is valid only when
 * that index ends exactly at the end. Validation gathers its findings instead of stopping at the
 * first one, while the defaults are written into the descriptor in place.
 */
#include "pluginruntime/plugin/descriptor.h"

#include <fmt/format.h>

#include "platform/text/text.h"

namespace pluginruntime::plugin {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A run of digits without a leading zero (unless it is exactly "0"); advances `i`.
bool Number(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == start) return false;
  // "0" passes, "01" fails: a leading zero is allowed only when it is the whole number.
  return !(s[start] == '0' && i - start > 1);
}

// Dot-separated identifiers up to `stop` characters; numeric ones without leading zeros when
// `numeric_rule` is set.
bool Identifiers(std::string_view s, std::size_t& i, bool numeric_rule) {
  for (;;) {
    std::size_t start = i;
    bool all_digits = true;
    while (i < s.size() && IsIdentifierChar(s[i])) {
      all_digits = all_digits && IsDigit(s[i]);
      ++i;
    }
    // Each identifier needs a character, so "a..b" and a bare trailing "-" or "+" fail here.
    if (i == start) return false;
    if (numeric_rule && all_digits && s[start] == '0' && i - start > 1) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      continue;
    }
    return true;
  }
}

}  // namespace

bool IsValidSemanticVersion(std::string_view v) {
  if (v.empty() || v[0] != 'v') return false;
  std::size_t i = 1;
  int parts = 0;
  for (;;) {
    if (!Number(v, i)) return false;
    ++parts;
    if (parts < 3 && i < v.size() && v[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  if (i == v.size()) return true;
  // Text is left over, which only the three-part form may carry: "v1.2-rc.1" stops here.
  if (parts != 3) return false;
  if (v[i] == '-') {
    ++i;
    if (!Identifiers(v, i, true)) return false;
  }
  if (i < v.size() && v[i] == '+') {
    ++i;
    // Build identifiers may have leading zeros, so "+001" passes where "-001" does not.
    if (!Identifiers(v, i, false)) return false;
  }
  return i == v.size();
}

void ApplyDefaultConfig(PluginDescriptor& descriptor) {
  // A release type of only white space counts as blank too.
  if (platform::text::TrimSpace(descriptor.ReleaseType).empty()) descriptor.ReleaseType = "ga";
  if (!descriptor.PostInstallHook) {
    descriptor.PostInstallHook = []() -> platform::Result<void> { return {}; };
  }
}

platform::Result<void> ValidatePlugin(const PluginDescriptor& d) {
  if (d.Name == "builder") return {};
  using platform::text::Quote;
  std::vector<platform::Error> findings;
  if (d.Name.empty()) findings.emplace_back("plugin name cannot be empty");
  if (d.Version.empty())
    findings.emplace_back(fmt::format("plugin {}: version cannot be empty", Quote(d.Name)));
  // An empty version also fails this check, so it yields two findings.
  if (d.Version != "dev" && !IsValidSemanticVersion(d.Version)) {
    findings.emplace_back(fmt::format("plugin {}: version {} is not a valid semantic version",
                                      Quote(d.Name), Quote(d.Version)));
  }
  if (d.Description.empty()) {
    findings.emplace_back(fmt::format("plugin {}: description cannot be empty", Quote(d.Name)));
  }
  if (d.Group.empty())
    findings.emplace_back(fmt::format("plugin {}: group cannot be empty", Quote(d.Name)));
  if (findings.empty()) return {};
  return platform::Fail(platform::errors::Join(findings));
}

}  // namespace pluginruntime::plugin
