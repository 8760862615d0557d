/*
 * Answers API-style requests from objects held in memory. Handle tries the fixed discovery
 * documents for a GET, then parses the target into a route and passes it to Serve, which reads or
 * changes the nested map of collections and reports a status, a JSON body and a changed flag. Put,
 * Get and Objects reach the same map without a route. One mutex guards the map; routing and
 * discovery run before it is taken.
 */
#include "tests/support/store.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/text/text.h"

namespace tests::support {

using json = nlohmann::ordered_json;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "a%2Fb" becomes "a/b" and "%252F" becomes "%2F", not a slash. An escape
// that is cut short or has a non-hex digit is copied as it stands.
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Keeps empty segments: "/a//b" gives "", "a", "" and "b", and an empty path gives one empty
// segment. The results are views into `path`, so its characters must outlive them.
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

StoreAnswer Ok(int status, std::string body, bool changed = false) {
  return StoreAnswer{status, "application/json", std::move(body), changed};
}

// The name a created object is stored under, or nullptr when it has none.
const json* MetadataName(const json& object) {
  // The pointer leads into `object`, so it is good only while that stays in place. An empty string
  // is returned as a name and left for the caller to reject.
  auto meta = object.find("metadata");
  if (meta == object.end() || !meta->is_object()) return nullptr;
  auto name = meta->find("name");
  if (name == meta->end() || !name->is_string()) return nullptr;
  return &*name;
}

// The discovery document at `path` (no query), or nothing when the path is not one of them. The
// core group is served empty: a standard client asks for it before any other.
std::optional<json> Discovery(std::string_view path, const std::string& api_group) {
  const std::string group_version = api_group + "/v1alpha1";
  if (path == "/api") return json{{"kind", "APIVersions"}, {"versions", {"v1"}}};
  if (path == "/api/v1") {
    return json{{"kind", "APIResourceList"}, {"groupVersion", "v1"}, {"resources", json::array()}};
  }
  if (path == "/apis") {
    json version = {{"groupVersion", group_version}, {"version", "v1alpha1"}};
    json group = {{"name", api_group}, {"versions", {version}}, {"preferredVersion", version}};
    return json{{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", {group}}};
  }
  if (path == "/apis/" + group_version) {
    json resources = json::array();
    // kStoreResources and kStoreKinds are read by the same index, so both must keep the same
    // length and order.
    for (std::size_t i = 0; i < kStoreResources.size(); ++i) {
      resources.push_back({{"name", kStoreResources[i]},
                           {"singularName", platform::text::ToLower(kStoreKinds[i])},
                           {"namespaced", true},
                           {"kind", kStoreKinds[i]},
                           {"verbs", {"create", "delete", "get", "list", "update"}}});
    }
    return json{{"kind", "APIResourceList"},
                {"apiVersion", "v1"},
                {"groupVersion", group_version},
                {"resources", std::move(resources)}};
  }
  return std::nullopt;
}

}  // namespace

bool IsStoreResource(std::string_view resource) {
  return std::find(kStoreResources.begin(), kStoreResources.end(), resource) !=
         kStoreResources.end();
}

std::optional<StoreRoute> ParseStoreRoute(std::string_view target, std::string_view api_group) {
  // Splitting comes before decoding, so an encoded slash stays inside its segment.
  std::vector<std::string_view> segments = Segments(target.substr(0, target.find('?')));
  // i tries each possible prefix length, and the bound keeps segments[i + 5], the resource, in
  // range. For "/apis/<group>/v1alpha1/namespaces/team1/keyvaluesecrets/db" the 8 segments start
  // with an empty one, so the match is at i = 1, rest is 8 - 5 = 3 and the name is segment 7.
  for (std::size_t i = 0; i + 5 < segments.size(); ++i) {
    if (segments[i] != "apis" || segments[i + 1] != api_group || segments[i + 2] != "v1alpha1" ||
        segments[i + 3] != "namespaces") {
      continue;
    }
    std::size_t rest = segments.size() - (i + 4);
    // The first match decides: a wrong length or resource ends the search instead of trying a
    // later one.
    if ((rest != 2 && rest != 3) || !IsStoreResource(segments[i + 5])) return std::nullopt;
    StoreRoute route{PercentDecode(segments[i + 4]), std::string(segments[i + 5]), std::nullopt};
    if (rest == 3) route.name = PercentDecode(segments[i + 6]);
    return route;
  }
  return std::nullopt;
}

StoreAnswer StatusAnswer(int code, std::string_view reason, std::string_view message) {
  json status = {{"kind", "Status"},    {"apiVersion", "v1"}, {"metadata", json::object()},
                 {"status", "Failure"}, {"message", message}, {"reason", reason},
                 {"code", code}};
  return Ok(code, status.dump());
}

StoreAnswer UnauthorizedAnswer() { return StatusAnswer(401, "Unauthorized", "Unauthorized"); }

StoreAnswer NoRouteAnswer() {
  return StatusAnswer(404, "NotFound", "the server could not find the requested resource");
}

Store::Store(std::string api_group) : api_group_(std::move(api_group)) {}

StoreAnswer Store::Handle(std::string_view method, std::string_view target, std::string_view body) {
  if (method == "GET") {
    if (auto document = Discovery(target.substr(0, target.find('?')), api_group_))
      return Ok(200, document->dump());
  }
  std::optional<StoreRoute> route = ParseStoreRoute(target, api_group_);
  if (!route) return NoRouteAnswer();
  return Serve(method, *route, body);
}

StoreAnswer Store::Serve(std::string_view method, const StoreRoute& route, std::string_view body) {
  auto not_found = [&](const std::string& name) {
    return StatusAnswer(404, "NotFound", fmt::format("{} \"{}\" not found", route.resource, name));
  };
  // Held until the answer is built, so the existence check and the insert are one step for other
  // threads. The mutex is not recursive: Put, Get and Objects must not be called from here.
  std::lock_guard lock(mutex_);
  // operator[] adds an empty collection on first use, so listing an unknown namespace answers 200
  // with no items.
  auto& objects = objects_[{route.namespace_name, route.resource}];
  if (method == "GET" && !route.name) {
    json list = {{"apiVersion", "v1"},
                 {"kind", "List"},
                 {"items", json::array()},
                 {"metadata", json::object()}};
    for (const auto& [name, object] : objects) list["items"].push_back(object);
    return Ok(200, list.dump());
  }
  if (method == "GET") {
    auto it = objects.find(*route.name);
    if (it == objects.end()) return not_found(*route.name);
    return Ok(200, it->second.dump());
  }
  if (method == "DELETE" && route.name) {
    if (objects.erase(*route.name) == 0) return not_found(*route.name);
    json status = {{"kind", "Status"},
                   {"apiVersion", "v1"},
                   {"metadata", json::object()},
                   {"status", "Success"}};
    return Ok(200, status.dump(), true);
  }
  if ((method == "POST" && !route.name) || (method == "PUT" && route.name)) {
    // With exceptions turned off, bad JSON comes back as a discarded value. The check runs before
    // the lookup, so a bad body gets 400 even if the item does not exist.
    json object = json::parse(body, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      return StatusAnswer(400, "BadRequest", "the request body is not a JSON object");
    }
    if (method == "PUT") {
      auto it = objects.find(*route.name);
      if (it == objects.end()) return not_found(*route.name);
      it->second = object;
      return Ok(200, object.dump(), true);
    }
    const json* name = MetadataName(object);
    if (name == nullptr || name->get<std::string>().empty()) {
      return StatusAnswer(422, "Invalid", "metadata.name: Required value");
    }
    // A copy, since `name` points into the object that is moved below; the answer's body is
    // printed before that move too.
    std::string key = name->get<std::string>();
    if (objects.contains(key)) {
      return StatusAnswer(409, "AlreadyExists",
                          fmt::format("{} \"{}\" already exists", route.resource, key));
    }
    std::string created = object.dump();
    objects.emplace(std::move(key), std::move(object));
    return Ok(201, std::move(created), true);
  }
  return StatusAnswer(405, "MethodNotAllowed",
                      "the server does not allow this method on the requested resource");
}

void Store::Put(const std::string& namespace_name, const std::string& resource, json object) {
  // Read before the object is moved; without a name the key is the empty string. Unlike a POST,
  // this replaces an object of the same name and does not check the resource against
  // kStoreResources.
  std::string name = object.value(json::json_pointer("/metadata/name"), std::string());
  std::lock_guard lock(mutex_);
  objects_[{namespace_name, resource}][name] = std::move(object);
}

std::optional<json> Store::Get(const std::string& namespace_name, const std::string& resource,
                               const std::string& name) const {
  std::lock_guard lock(mutex_);
  // find, unlike operator[], adds no collection. The object returned is a copy, so it stays valid
  // after the lock is released.
  auto bucket = objects_.find({namespace_name, resource});
  if (bucket == objects_.end()) return std::nullopt;
  auto it = bucket->second.find(name);
  if (it == bucket->second.end()) return std::nullopt;
  return it->second;
}

std::vector<StoreObject> Store::Objects() const {
  std::lock_guard lock(mutex_);
  std::vector<StoreObject> all;
  for (const auto& [collection, objects] : objects_) {
    for (const auto& [name, object] : objects)
      all.push_back({collection.first, collection.second, object});
  }
  return all;
}

}  // namespace tests::support
