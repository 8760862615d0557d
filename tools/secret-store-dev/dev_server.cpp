#include "tools/secret-store-dev/dev_server.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "tests/support/certs.h"
#include "tests/support/service.h"
#include "tools/secret-store-dev/credentials.h"
#include "tools/secret-store-dev/request_log.h"

namespace tools::secret_store_dev {
namespace {

using json = nlohmann::ordered_json;
using platform::Fail;
using platform::Wrap;
using ObjectKey = std::tuple<std::string, std::string, std::string>;  // namespace, resource, name

// The kind of body the API server sends with a failure, as the store does.
std::string StatusBody(int code, std::string_view reason, std::string_view message) {
  json status = {{"kind", "Status"},    {"apiVersion", "v1"}, {"metadata", json::object()},
                 {"status", "Failure"}, {"message", message}, {"reason", reason},
                 {"code", code}};
  return status.dump();
}

void Answer(httplib::Response& response, int code, std::string_view reason, std::string_view message) {
  response.status = code;
  response.set_content(StatusBody(code, reason, message), "application/json");
}

Result<std::string> RandomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Fail("no random bytes for the store's token");
  std::string token;
  for (unsigned char byte : bytes) token += fmt::format("{:02x}", byte);
  return token;
}

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// A trust store holding one authority, from its PEM text.
Result<std::unique_ptr<X509_STORE, StoreFree>> TrustStore(const std::string& ca_pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size())),
                                                &BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!cert || !store || X509_STORE_add_cert(store.get(), cert.get()) != 1) {
    return Fail("cannot build the trust store for the store's link");
  }
  return store;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

struct DevServer::State {
  DevServerOptions options;
  std::unique_ptr<tests::support::SecretStoreService> store;
  std::unique_ptr<httplib::SSLClient> link;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  std::size_t loaded = 0;

  // One request at a time: the store's answer, the saved file and the client's answer stay in
  // the same order. A development service needs no more.
  std::mutex mutex;
  // What the data file holds, kept beside the store because the store cannot list its objects.
  std::map<ObjectKey, json> objects;

  Result<void> StartStore();
  Result<void> Load();
  Result<void> Listen();
  bool Authenticated(const httplib::Request& request) const;
  void Handle(const httplib::Request& request, httplib::Response& response);
  Result<void> Persist(const httplib::Request& request, const httplib::Response& answer);
};

// The store listens on 127.0.0.1 too, so it gets its own certificates and a random token that
// only this process knows: nobody reaches it around the front's checks.
Result<void> DevServer::State::StartStore() {
  auto scratch = ScratchDir::Create(TempRoot());
  if (!scratch) return Fail(scratch.error());
  auto certs = tests::support::GenerateCertificates(scratch->path());
  if (!certs) return Wrap("cannot generate the store's certificates", certs.error());
  auto token = RandomToken();
  if (!token) return Fail(token.error());
  tests::support::ServiceOptions service;
  service.api_group = options.api_group;
  service.cert_file = certs->server.cert_file;
  service.key_file = certs->server.key_file;
  service.bearer_token = *token;
  auto started = tests::support::SecretStoreService::Start(service);
  if (!started) return Wrap("cannot start the in-memory store", started.error());
  store = std::move(*started);

  auto trust = TrustStore(certs->ca.cert_pem);
  if (!trust) return Fail(trust.error());
  link = std::make_unique<httplib::SSLClient>("127.0.0.1", store->port());
  link->enable_server_certificate_verification(true);
  link->set_ca_cert_store(trust->release());  // the client owns it from here
  link->set_bearer_token_auth(*token);
  // Targets pass through exactly as the client sent them, percent-encoding included.
  link->set_url_encode(false);
  return {};
}

Result<void> DevServer::State::Load() {
  if (!options.data) return {};
  auto stored = options.data->Load();
  if (!stored) return Fail(stored.error());
  for (StoredObject& entry : *stored) {
    std::string name = entry.object["metadata"]["name"].get<std::string>();
    store->Put(entry.namespace_name, entry.resource, entry.object);
    objects[{entry.namespace_name, entry.resource, name}] = std::move(entry.object);
  }
  loaded = stored->size();
  return {};
}

Result<void> DevServer::State::Listen() {
  const DevServerOptions& opts = options;
  server = std::make_unique<httplib::SSLServer>([&opts](SSL_CTX& context) {
    if (SSL_CTX_use_certificate_chain_file(&context, opts.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(&context, opts.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&context) != 1) {
      return false;
    }
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    if (!opts.client_ca_file.empty()) {
      if (SSL_CTX_load_verify_locations(&context, opts.client_ca_file.c_str(), nullptr) != 1) return false;
      SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(opts.client_ca_file.c_str()));
      // Checked when given, not required: a bearer token may authenticate instead.
      SSL_CTX_set_verify(&context, SSL_VERIFY_PEER, nullptr);
    }
    return true;
  });
  if (!server->is_valid()) {
    return Fail(fmt::format("cannot use the certificate {} with the key {}{}", opts.cert_file, opts.key_file,
                            opts.client_ca_file.empty() ? "" : " and the client authority " + opts.client_ca_file));
  }
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Patch(".*", handler);
  server->Delete(".*", handler);
  std::FILE* log = opts.log;
  // Method, path and status only: bodies and headers carry secrets and credentials.
  server->set_logger([log](const httplib::Request& request, const httplib::Response& response) {
    fmt::print(log, "{} {} {}\n", request.method, LoggablePath(request.target), response.status);
    std::fflush(log);
  });
  // The library's default adds SO_REUSEPORT, which would let a second service share a fixed port
  // and split the requests with it; a port in use must be an error instead.
  server->set_socket_options([](socket_t socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  if (opts.port == 0) {
    port = server->bind_to_any_port("127.0.0.1");
  } else if (server->bind_to_port("127.0.0.1", opts.port)) {
    port = opts.port;
  }
  if (port <= 0) {
    return Fail(opts.port == 0 ? std::string("cannot listen on 127.0.0.1")
                               : fmt::format("cannot listen on 127.0.0.1:{} (in use?)", opts.port));
  }
  thread = std::thread([this] { server->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  for (int i = 0; i < 5000 && !server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

bool DevServer::State::Authenticated(const httplib::Request& request) const {
  if (!options.client_ca_file.empty() && request.ssl != nullptr) {
    // A certificate that was presented has passed verification in the handshake already.
    if (SSL_get0_peer_certificate(request.ssl) != nullptr && SSL_get_verify_result(request.ssl) == X509_V_OK) {
      return true;
    }
  }
  if (!options.token.empty() && request.has_header("Authorization")) {
    return SameText(request.get_header_value("Authorization"), "Bearer " + options.token);
  }
  return false;
}

void DevServer::State::Handle(const httplib::Request& request, httplib::Response& response) {
  if (!Authenticated(request)) return Answer(response, 401, "Unauthorized", "Unauthorized");
  std::lock_guard lock(mutex);
  httplib::Request forward;
  forward.method = request.method;
  forward.path = request.target;
  forward.body = request.body;
  if (request.has_header("Content-Type")) forward.set_header("Content-Type", request.get_header_value("Content-Type"));
  httplib::Response answer;
  httplib::Error error = httplib::Error::Success;
  bool sent = link->send(forward, answer, error);
  // The store records every request, bodies included; nothing here reads those records.
  store->ClearRequests();
  if (!sent) {
    return Answer(response, 502, "BadGateway", "the in-memory store did not answer: " + httplib::to_string(error));
  }
  if (auto saved = Persist(request, answer); !saved) {
    fmt::print(options.log, "secret-store-dev: {}\n", saved.error().text());
    // The store took the change, but a restart would lose it: the client must not take it as done.
    return Answer(response, 500, "InternalError", "the change is held in memory but could not be saved");
  }
  response.status = answer.status;
  std::string type = answer.get_header_value("Content-Type");
  response.set_content(answer.body, type.empty() ? "application/json" : type.c_str());
}

Result<void> DevServer::State::Persist(const httplib::Request& request, const httplib::Response& answer) {
  if (!options.data) return {};
  std::optional<tests::support::StoreRoute> route = tests::support::ParseStoreRoute(request.target, options.api_group);
  if (!route) return {};
  std::optional<std::string> name = route->name;
  bool created = request.method == "POST" && !name && answer.status == 201;
  bool replaced = request.method == "PUT" && name && answer.status == 200;
  bool deleted = request.method == "DELETE" && name && answer.status == 200;
  if (!created && !replaced && !deleted) return {};
  if (created) {
    // The store keys a new object by the name in its body, which is what it answers with.
    json object = json::parse(answer.body, nullptr, false);
    const json* n = nullptr;
    if (object.is_object() && object.contains("metadata") && object["metadata"].is_object()) {
      auto it = object["metadata"].find("name");
      if (it != object["metadata"].end() && it->is_string()) n = &*it;
    }
    if (n == nullptr) return Fail("the store created an object without a name");
    name = n->get<std::string>();
  }
  ObjectKey key{route->namespace_name, route->resource, *name};
  if (deleted) {
    objects.erase(key);
  } else {
    std::optional<json> stored = store->Get(route->namespace_name, route->resource, *name);
    if (!stored) return Fail("the store lost the object it just accepted");
    objects[key] = std::move(*stored);
  }
  std::vector<StoredObject> snapshot;
  snapshot.reserve(objects.size());
  for (const auto& [k, object] : objects) snapshot.push_back({std::get<0>(k), std::get<1>(k), object});
  return options.data->Save(snapshot);
}

Result<std::unique_ptr<DevServer>> DevServer::Start(DevServerOptions options) {
  if (options.client_ca_file.empty() && options.token.empty()) {
    return Fail("refusing to serve without authentication: give a client authority and/or a token");
  }
  std::unique_ptr<DevServer> server(new DevServer());
  server->state_ = std::make_unique<State>();
  State& state = *server->state_;
  state.options = std::move(options);
  if (auto started = state.StartStore(); !started) return Fail(started.error());
  if (auto loaded = state.Load(); !loaded) return Fail(loaded.error());
  if (auto listening = state.Listen(); !listening) return Fail(listening.error());
  return server;
}

DevServer::~DevServer() {
  if (!state_) return;
  if (state_->server) state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int DevServer::port() const { return state_->port; }

std::string DevServer::url() const { return fmt::format("https://127.0.0.1:{}", state_->port); }

std::size_t DevServer::loaded() const { return state_->loaded; }

}  // namespace tools::secret_store_dev
