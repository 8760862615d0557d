#include "tests/support/service.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "platform/text/text.h"

namespace tests::support {

using json = nlohmann::ordered_json;

namespace {

const std::vector<std::string_view> kResources = {"secretstorepolicies", "secretstoreroles", "keyvaluesecrets"};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

std::vector<std::string> SplitPath(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    segments.push_back(std::string(path.substr(start, slash - start)));
    start = slash + 1;
  }
  return segments;
}

// The kind of body the API server sends with a failure.
std::string StatusBody(int code, std::string_view reason, const std::string& message) {
  json status = {{"kind", "Status"},       {"apiVersion", "v1"}, {"metadata", json::object()},
                 {"status", "Failure"},    {"message", message}, {"reason", reason},
                 {"code", code}};
  return status.dump();
}

std::string ClientSubject(const httplib::Request& request) {
  if (request.ssl == nullptr) return {};
  X509* cert = SSL_get0_peer_certificate(request.ssl);
  if (cert == nullptr) return {};
  char name[256] = {};
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name) < 0) return {};
  return name;
}

// Where a request points: a resource collection or one item in it.
struct Route {
  std::string namespace_name;
  std::string resource;
  std::optional<std::string> name;
};

}  // namespace

struct SecretStoreService::State {
  ServiceOptions options;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedAnswer> script;
  // namespace, resource -> name -> object; names sorted, as the API server lists them.
  std::map<std::pair<std::string, std::string>, std::map<std::string, json>> store;

  void Handle(const httplib::Request& request, httplib::Response& response);
  bool Authenticated(const httplib::Request& request) const;
  std::optional<Route> Parse(const std::string& target) const;
  void Serve(const std::string& method, const Route& route, const std::string& body, httplib::Response& response);
};

std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::string wanted = platform::text::ToLower(name);
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (platform::text::ToLower(key) == wanted) values.push_back(value);
  }
  return values;
}

const std::string* RecordedRequest::Header(std::string_view name) const {
  std::string wanted = platform::text::ToLower(name);
  for (const auto& [key, value] : headers) {
    if (platform::text::ToLower(key) == wanted) return &value;
  }
  return nullptr;
}

bool SecretStoreService::State::Authenticated(const httplib::Request& request) const {
  if (options.client_ca_file.empty() && options.bearer_token.empty()) return true;
  if (!options.client_ca_file.empty() && request.ssl != nullptr) {
    // A certificate that was presented has passed verification in the handshake already.
    if (SSL_get0_peer_certificate(request.ssl) != nullptr && SSL_get_verify_result(request.ssl) == X509_V_OK) {
      return true;
    }
  }
  if (!options.bearer_token.empty()) {
    return request.get_header_value("Authorization") == "Bearer " + options.bearer_token;
  }
  return false;
}

std::optional<Route> SecretStoreService::State::Parse(const std::string& target) const {
  std::vector<std::string> segments = SplitPath(target);
  // Anything before "apis/<group>/v1alpha1/namespaces" is taken as the endpoint's path prefix.
  for (std::size_t i = 0; i + 5 < segments.size(); ++i) {
    if (segments[i] != "apis" || segments[i + 1] != options.api_group || segments[i + 2] != "v1alpha1" ||
        segments[i + 3] != "namespaces") {
      continue;
    }
    std::size_t rest = segments.size() - (i + 4);
    if (rest != 2 && rest != 3) return std::nullopt;
    Route route{PercentDecode(segments[i + 4]), segments[i + 5], std::nullopt};
    if (rest == 3) route.name = PercentDecode(segments[i + 6]);
    return route;
  }
  return std::nullopt;
}

void SecretStoreService::State::Handle(const httplib::Request& request, httplib::Response& response) {
  std::optional<ScriptedAnswer> scripted;
  {
    std::lock_guard lock(mutex);
    RecordedRequest record{request.method, request.target, {}, request.body, ClientSubject(request)};
    for (const auto& [key, value] : request.headers) {
      // httplib adds these itself; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      record.headers.emplace_back(key, value);
    }
    requests.push_back(std::move(record));
    if (!script.empty()) {
      scripted = std::move(script.front());
      script.pop_front();
    }
  }
  if (scripted) {
    response.status = scripted->status;
    response.set_content(scripted->body, scripted->content_type.c_str());
    return;
  }
  if (!Authenticated(request)) {
    response.status = 401;
    response.set_content(StatusBody(401, "Unauthorized", "Unauthorized"), "application/json");
    return;
  }
  std::optional<Route> route = Parse(request.target);
  if (!route || std::find(kResources.begin(), kResources.end(), route->resource) == kResources.end()) {
    response.status = 404;
    response.set_content(StatusBody(404, "NotFound", "the server could not find the requested resource"),
                         "application/json");
    return;
  }
  Serve(request.method, *route, request.body, response);
}

void SecretStoreService::State::Serve(const std::string& method, const Route& route, const std::string& body,
                                      httplib::Response& response) {
  auto answer = [&](int status, const std::string& content) {
    response.status = status;
    response.set_content(content, "application/json");
  };
  auto not_found = [&](const std::string& name) {
    answer(404, StatusBody(404, "NotFound", fmt::format("{} \"{}\" not found", route.resource, name)));
  };
  std::lock_guard lock(mutex);
  auto& objects = store[{route.namespace_name, route.resource}];
  if (method == "GET" && !route.name) {
    json list = {{"apiVersion", "v1"}, {"kind", "List"}, {"items", json::array()}, {"metadata", json::object()}};
    for (const auto& [name, object] : objects) list["items"].push_back(object);
    return answer(200, list.dump());
  }
  if (method == "GET") {
    auto it = objects.find(*route.name);
    if (it == objects.end()) return not_found(*route.name);
    return answer(200, it->second.dump());
  }
  if (method == "DELETE" && route.name) {
    if (objects.erase(*route.name) == 0) return not_found(*route.name);
    return answer(200, json({{"kind", "Status"}, {"apiVersion", "v1"}, {"metadata", json::object()},
                             {"status", "Success"}})
                           .dump());
  }
  if ((method == "POST" && !route.name) || (method == "PUT" && route.name)) {
    json object = json::parse(body, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      return answer(400, StatusBody(400, "BadRequest", "the request body is not a JSON object"));
    }
    if (method == "PUT") {
      auto it = objects.find(*route.name);
      if (it == objects.end()) return not_found(*route.name);
      it->second = object;
      return answer(200, object.dump());
    }
    const json* name = nullptr;
    if (auto meta = object.find("metadata"); meta != object.end() && meta->is_object()) {
      if (auto n = meta->find("name"); n != meta->end() && n->is_string()) name = &*n;
    }
    if (name == nullptr || name->get<std::string>().empty()) {
      return answer(422, StatusBody(422, "Invalid", "metadata.name: Required value"));
    }
    std::string key = name->get<std::string>();
    if (objects.contains(key)) {
      return answer(409, StatusBody(409, "AlreadyExists", fmt::format("{} \"{}\" already exists", route.resource, key)));
    }
    objects[key] = object;
    return answer(201, object.dump());
  }
  answer(405, StatusBody(405, "MethodNotAllowed", "the server does not allow this method on the requested resource"));
}

platform::Result<std::unique_ptr<SecretStoreService>> SecretStoreService::Start(ServiceOptions options) {
  std::unique_ptr<SecretStoreService> service(new SecretStoreService());
  service->state_ = std::make_unique<State>();
  State& state = *service->state_;
  state.options = std::move(options);
  const ServiceOptions& opts = state.options;
  state.server = std::make_unique<httplib::SSLServer>([&opts](SSL_CTX& context) {
    if (SSL_CTX_use_certificate_chain_file(&context, opts.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(&context, opts.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&context) != 1) {
      return false;
    }
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    if (!opts.client_ca_file.empty()) {
      if (SSL_CTX_load_verify_locations(&context, opts.client_ca_file.c_str(), nullptr) != 1) return false;
      SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(opts.client_ca_file.c_str()));
      // Asked for, checked when given, not required: a bearer token may authenticate instead.
      SSL_CTX_set_verify(&context,
                         opts.require_client_certificate ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
                                                         : SSL_VERIFY_PEER,
                         nullptr);
    }
    return true;
  });
  if (!state.server->is_valid()) return platform::Fail("cannot set up the test service's TLS context");
  state.server->set_keep_alive_timeout(1);
  auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
    state.Handle(request, response);
  };
  state.server->Get(".*", handler);
  state.server->Post(".*", handler);
  state.server->Put(".*", handler);
  state.server->Patch(".*", handler);
  state.server->Delete(".*", handler);
  state.port = state.server->bind_to_any_port("127.0.0.1");
  if (state.port <= 0) return platform::Fail("cannot bind the test service to 127.0.0.1");
  state.thread = std::thread([&state] { state.server->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  for (int i = 0; i < 5000 && !state.server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return service;
}

SecretStoreService::~SecretStoreService() {
  if (!state_) return;
  if (state_->server) state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int SecretStoreService::port() const { return state_->port; }

std::string SecretStoreService::url() const { return fmt::format("https://127.0.0.1:{}", state_->port); }

std::vector<RecordedRequest> SecretStoreService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void SecretStoreService::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

void SecretStoreService::Script(ScriptedAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->script.push_back(std::move(answer));
}

void SecretStoreService::Put(const std::string& namespace_name, const std::string& resource, json object) {
  std::string name = object.value(json::json_pointer("/metadata/name"), std::string());
  std::lock_guard lock(state_->mutex);
  state_->store[{namespace_name, resource}][name] = std::move(object);
}

std::optional<json> SecretStoreService::Get(const std::string& namespace_name, const std::string& resource,
                                            const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  auto bucket = state_->store.find({namespace_name, resource});
  if (bucket == state_->store.end()) return std::nullopt;
  auto it = bucket->second.find(name);
  if (it == bucket->second.end()) return std::nullopt;
  return it->second;
}

}  // namespace tests::support
