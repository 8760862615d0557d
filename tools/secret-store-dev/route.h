// Where a request to the secret store service points, and how a request target is shown in the
// request log.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tools::secret_store_dev {

inline constexpr std::array<std::string_view, 3> kResources = {"secretstorepolicies", "secretstoreroles",
                                                                "keyvaluesecrets"};
bool IsResource(std::string_view resource);

struct Route {
  std::string namespace_name;
  std::string resource;
  std::optional<std::string> name;  // set for an item, empty for the collection
};

// Reads a request target the way the in-memory store does: segments before
// "apis/<group>/v1alpha1/namespaces" are the endpoint's path prefix, the query is ignored, and the
// namespace and name are percent-decoded. nullopt when it names no collection or item.
std::optional<Route> ParseRoute(std::string_view target, std::string_view api_group);

// The target for a log line: the path without its query (nothing in it is ours to log), with
// every byte outside printable ASCII written as %XX so one request stays one line.
std::string LoggablePath(std::string_view target);

}  // namespace tools::secret_store_dev
