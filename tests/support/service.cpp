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

std::string ClientSubject(const httplib::Request& request) {
  if (request.ssl == nullptr) return {};
  X509* cert = SSL_get0_peer_certificate(request.ssl);
  if (cert == nullptr) return {};
  char name[256] = {};
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof name) < 0) return {};
  return name;
}

}  // namespace

struct SecretStoreService::State {
  ServiceOptions options;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;

  Store store;

  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedAnswer> script;

  explicit State(ServiceOptions service_options)
      : options(std::move(service_options)), store(options.api_group) {}
  void Handle(const httplib::Request& request, httplib::Response& response);
  bool Authenticated(const httplib::Request& request) const;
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
  StoreAnswer answer = Authenticated(request) ? store.Handle(request.method, request.target, request.body)
                                             : UnauthorizedAnswer();
  response.status = answer.status;
  response.set_content(std::move(answer.body), answer.content_type.c_str());
}

platform::Result<std::unique_ptr<SecretStoreService>> SecretStoreService::Start(ServiceOptions options) {
  std::unique_ptr<SecretStoreService> service(new SecretStoreService());
  service->state_ = std::make_unique<State>(std::move(options));
  State& state = *service->state_;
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
  state_->store.Put(namespace_name, resource, std::move(object));
}

std::optional<json> SecretStoreService::Get(const std::string& namespace_name, const std::string& resource,
                                            const std::string& name) const {
  return state_->store.Get(namespace_name, resource, name);
}

}  // namespace tests::support
