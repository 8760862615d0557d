/*
 * Checks policy and role documents and the names in them against the namespace they are meant for.
 * ValidatePolicy and ValidateRole both hand the name to ValidateName and add their own context to
 * its failure; ValidatePolicy then goes through the paths in order. The first failure ends a
 * check, and it is logged as well as returned.
 */
#include "cmd/plugin/secret/common/validation.h"

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/logged_failure.h"
#include "platform/text/text.h"
#include "pluginruntime/log/log.h"

namespace secret {
namespace {

namespace log = pluginruntime::log;
using platform::text::Quote;
using platform::text::TrimSpace;

// Compared exactly, so "READ" and "read " are refused. The message in ValidatePolicy spells these
// words out again and has to change with them.
constexpr std::array<std::string_view, 3> kAllowedCapabilities = {"read", "list", "deny"};

bool IsAllowedCapability(std::string_view capability) {
  for (std::string_view allowed : kAllowedCapabilities) {
    if (capability == allowed) return true;
  }
  return false;
}

// A "." or ".." segment, which would lead a path that starts under the namespace out of it.
std::optional<std::string_view> DotSegment(std::string_view path) {
  // A start equal to the size is still visited, as the empty segment after a final "/". In "a/.."
  // the second round has start 2 and end 4 and returns "..".
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return segment;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

platform::Result<void> ValidateName(std::string_view name, std::string_view ns) {
  log::V(9)->Outputf("[ValidateName] name: {}, namespace: {}", name, ns);
  if (name.starts_with(ns)) return {};
  // For "team1_" this compares with "team1". ends_with guarantees at least one character, so the
  // subtraction cannot wrap.
  if (ns.ends_with('_') && name == ns.substr(0, ns.size() - 1)) return {};
  return LogAndFail(fmt::format("name must be prefixed with namespace '{}'", ns));
}

platform::Result<void> ValidateURLName(std::string_view what, std::string_view name) {
  std::string_view rule;
  if (name.empty()) {
    rule = "a name may not be empty";
  } else if (name == "." || name == "..") {
    rule = "a name may not be \".\" or \"..\"";
  } else {
    return {};
  }
  return LogAndFail(fmt::format("invalid {} name {}: {}", what, Quote(name), rule));
}

platform::Result<void> SecretStorePolicyYAML::ValidatePolicy(std::string_view ns) const {
  log::V(9)->Outputf("[ValidatePolicy] namespace: {}", ns);
  if (TrimSpace(metadata.name).empty()) return LogAndFail("policy name missing in metadata");
  // The name is checked as written: the service stores it as written, blanks included.
  if (auto valid = ValidateName(metadata.name, ns); !valid) {
    // ValidateName has logged its own line by now, so a bad name gives two lines, the cause first.
    return LogAndWrap("policy name validation failed", valid.error());
  }
  if (!spec.paths || spec.paths->empty())
    return LogAndFail("policy must have at least one path in spec.paths");

  // There is no "/" at the end, so for "team1" a path under "secret/data/team10" passes, in line
  // with the name rule.
  const std::string prefix = fmt::format("secret/data/{}", ns);
  for (std::size_t i = 0; i < spec.paths->size(); ++i) {
    const PolicyPath& entry = (*spec.paths)[i];
    std::string_view path = TrimSpace(entry.path);
    if (path.empty())
      return LogAndFail(fmt::format("policy must have at least one path in spec.paths[{}]", i));
    if (!path.starts_with(prefix)) {
      return LogAndFail(fmt::format("path {} must start with {}", Quote(path), Quote(prefix)));
    }
    // The prefix alone is not enough: "secret/data/team1/../team2/x" begins correctly and yet
    // leads elsewhere.
    if (auto segment = DotSegment(path)) {
      return LogAndFail(fmt::format("path {} holds a {} segment", Quote(path), Quote(*segment)));
    }
    if (!entry.capabilities || entry.capabilities->empty()) {
      return LogAndFail(
          fmt::format("policy must have at least one capability in spec.paths[{}]", i));
    }
    for (const std::string& capability : *entry.capabilities) {
      if (!IsAllowedCapability(capability)) {
        return LogAndFail(fmt::format(
            "invalid capability {} in spec.paths[{}]; only 'read', 'list', 'deny' are allowed",
            Quote(capability), i));
      }
    }
  }
  return {};
}

platform::Result<void> SecretStoreRoleYAML::ValidateRole(std::string_view ns) const {
  log::V(9)->Outputf("[ValidateRole] namespace: {}", ns);
  // Unlike a policy's name, a role's name is trimmed before the name rule sees it.
  std::string_view name = TrimSpace(metadata.name);
  if (name.empty()) return LogAndFail("role name missing in metadata");
  if (auto valid = ValidateName(name, ns); !valid)
    return LogAndWrap("role name validation failed", valid.error());
  return {};
}

}  // namespace secret
