/*
 * Serves a secret store over HTTPS and keeps a record of what clients sent. The HTTPS server's
 * threads call State::Handle, which records the request, then uses up a scripted answer if one is
 * queued, and otherwise checks the credential and asks the store. Test code reaches the same store
 * directly through Put and Get. One mutex guards the record and the script; the store is called
 * outside it.
 */
#include "tests/support/service.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <deque>
#include <mutex>

#include "platform/text/text.h"
#include "tests/support/https_server.h"

namespace tests::support {

using json = nlohmann::ordered_json;

namespace {

// The common name from the client's certificate, or "" without TLS, without a certificate or
// without such a name. The certificate is borrowed from the connection and must not be freed here.
std::string ClientSubject(const httplib::Request& request) {
  if (request.ssl == nullptr) return {};
  X509* cert = SSL_get0_peer_certificate(request.ssl);
  if (cert == nullptr) return {};
  char name[256] = {};
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name) < 0)
    return {};
  return name;
}

}  // namespace

struct SecretStoreService::State {
  // Must stay ahead of `store`: members are initialised in declaration order, and the store's
  // argument is read from here because `service_options` has been moved from by then.
  ServiceOptions options;
  Store store;

  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedAnswer> script;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<HTTPSServer> server;

  explicit State(ServiceOptions service_options)
      : options(std::move(service_options)), store(options.api_group) {}
  void Handle(const httplib::Request& request, httplib::Response& response);
  bool Authenticated(const httplib::Request& request) const;
};

// Compares names without regard to case and returns the values in recorded order, so a field sent
// twice gives two entries and an absent one an empty list.
std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::string wanted = platform::text::ToLower(name);
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (platform::text::ToLower(key) == wanted) values.push_back(value);
  }
  return values;
}

// Returns the first match or null. The pointer leads into this record, so the record must outlive
// it; requests() returns copies, so keep its result while using the pointer.
const std::string* RecordedRequest::Header(std::string_view name) const {
  std::string wanted = platform::text::ToLower(name);
  for (const auto& [key, value] : headers) {
    if (platform::text::ToLower(key) == wanted) return &value;
  }
  return nullptr;
}

bool SecretStoreService::State::Authenticated(const httplib::Request& request) const {
  // With neither an authority nor a token configured, everyone is let in. HasCredential would
  // return false in that case, so it has to be decided here.
  if (options.client_ca_file.empty() && options.bearer_token.empty()) return true;
  return HasCredential(request, options.client_ca_file, options.bearer_token);
}

void SecretStoreService::State::Handle(const httplib::Request& request,
                                       httplib::Response& response) {
  std::optional<ScriptedAnswer> scripted;
  {
    // Recording and taking the scripted answer share one lock, so with parallel requests the
    // answers are handed out in the order of the record.
    std::lock_guard lock(mutex);
    RecordedRequest record{
        request.method, request.target, {}, request.body, ClientSubject(request)};
    for (const auto& [key, value] : request.headers) {
      // httplib adds these itself; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
          key == "LOCAL_PORT")
        continue;
      record.headers.emplace_back(key, value);
    }
    requests.push_back(std::move(record));
    if (!script.empty()) {
      scripted = std::move(script.front());
      script.pop_front();
    }
  }
  // Comes before the credential check, so a request without a valid credential also uses up a
  // scripted answer.
  if (scripted) {
    response.status = scripted->status;
    response.set_content(scripted->body, scripted->content_type.c_str());
    return;
  }
  SendAnswer(response, Authenticated(request)
                           ? store.Handle(request.method, request.target, request.body)
                           : UnauthorizedAnswer());
}

platform::Result<std::unique_ptr<SecretStoreService>> SecretStoreService::Start(
    ServiceOptions options) {
  std::unique_ptr<SecretStoreService> service(new SecretStoreService());
  service->state_ = std::make_unique<State>(std::move(options));
  State& state = *service->state_;
  HTTPSServerOptions https;
  https.cert_file = state.options.cert_file;
  https.key_file = state.options.key_file;
  https.client_ca_file = state.options.client_ca_file;
  https.require_client_certificate = state.options.require_client_certificate;
  // The handler's reference stays valid when `service` is returned, because the State is on the
  // heap and just the pointer to it moves.
  auto server = HTTPSServer::Start(
      std::move(https), [&state](const httplib::Request& request, httplib::Response& response) {
        state.Handle(request, response);
      });
  if (!server) return platform::Wrap("cannot start the test service", server.error());
  // The server is already taking connections here, so a request may be handled before this
  // assignment; Handle must therefore not use `server`.
  state.server = std::move(*server);
  return service;
}

SecretStoreService::~SecretStoreService() = default;

int SecretStoreService::port() const { return state_->server->port(); }

std::string SecretStoreService::url() const { return state_->server->url(); }

std::vector<RecordedRequest> SecretStoreService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Clears the record alone; scripted answers stay queued.
void SecretStoreService::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

// Answers are used in the order they were added, one per request; once they run out, requests go
// to the store again.
void SecretStoreService::Script(ScriptedAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->script.push_back(std::move(answer));
}

// Goes straight to the store, so it needs no credential, leaves no record and uses up no scripted
// answer. The same holds for Get.
void SecretStoreService::Put(const std::string& namespace_name, const std::string& resource,
                             json object) {
  state_->store.Put(namespace_name, resource, std::move(object));
}

std::optional<json> SecretStoreService::Get(const std::string& namespace_name,
                                            const std::string& resource,
                                            const std::string& name) const {
  return state_->store.Get(namespace_name, resource, name);
}

}  // namespace tests::support
