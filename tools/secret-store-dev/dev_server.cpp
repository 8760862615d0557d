/*
 * Serves an in-memory object store over HTTPS and saves accepted changes to an optional data file.
 * Start checks that some way to authenticate is set, fills the store from the file and only then
 * opens the port, so no request sees a half-loaded store. A request then passes through one
 * handler: credentials, store, save, answer. The store and the data file are shared between
 * requests, and a mutex covers them from the store's turn until the client's answer is set.
 */
#include "tools/secret-store-dev/dev_server.h"

#include <mutex>

#include <fmt/format.h>

#include "tests/support/https_server.h"
#include "tests/support/store.h"
#include "tools/secret-store-dev/request_log.h"

namespace tools::secret_store_dev {

using platform::Fail;
using tests::support::SendAnswer;
using tests::support::StoreAnswer;

struct DevServer::State {
  DevServerOptions options;
  tests::support::Store store;
  std::size_t loaded = 0;
  // One request at a time: the store's answer, the saved file and the client's answer stay in
  // the same order. A development service needs no more.
  std::mutex mutex;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<tests::support::HTTPSServer> server;

  // The store reads api_group from the member, not from the parameter, which has been moved from
  // by then. This works because options is declared before store and so is initialized first.
  explicit State(DevServerOptions server_options)
      : options(std::move(server_options)), store(options.api_group) {}
  Result<void> Load();
  Result<void> Listen();
  bool Authenticated(const httplib::Request& request) const;
  void Handle(const httplib::Request& request, httplib::Response& response);
};

Result<void> DevServer::State::Load() {
  // Without a data file the store starts empty and loaded stays 0.
  if (!options.data) return {};
  auto stored = options.data->Load();
  if (!stored) return Fail(stored.error());
  for (StoredObject& entry : *stored)
    store.Put(entry.namespace_name, entry.resource, std::move(entry.object));
  loaded = stored->size();
  return {};
}

Result<void> DevServer::State::Listen() {
  tests::support::HTTPSServerOptions https;
  https.cert_file = options.cert_file;
  https.key_file = options.key_file;
  https.client_ca_file = options.client_ca_file;
  https.port = options.port;
  std::FILE* log = options.log;
  // The handler keeps a plain pointer to this State, so the State must not move or go before the
  // server does. It lives on the heap behind state_, which keeps its address fixed.
  auto started = tests::support::HTTPSServer::Start(
      std::move(https),
      [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
      },
      // Method, path and status only: bodies and headers carry secrets and credentials.
      [log](const httplib::Request& request, const httplib::Response& response) {
        fmt::print(log, "{} {} {}\n", request.method, LoggablePath(request.target),
                   response.status);
        std::fflush(log);
      });
  if (!started) return Fail(started.error());
  server = std::move(*started);
  return {};
}

bool DevServer::State::Authenticated(const httplib::Request& request) const {
  return tests::support::HasCredential(request, options.client_ca_file, options.token);
}

void DevServer::State::Handle(const httplib::Request& request, httplib::Response& response) {
  // Checked before the lock, so a request without credentials neither waits for the store nor
  // reaches it.
  if (!Authenticated(request)) return SendAnswer(response, tests::support::UnauthorizedAnswer());
  std::lock_guard lock(mutex);
  StoreAnswer answer = store.Handle(request.method, request.target, request.body);
  // Reads and refused changes skip the save. Save gets the store's objects, not just the one that
  // changed.
  if (answer.changed && options.data) {
    if (auto saved = options.data->Save(store.Objects()); !saved) {
      fmt::print(options.log, "secret-store-dev: {}\n", saved.error().text());
      // The store took the change, but a restart would lose it: the client must not take it as
      // done.
      return SendAnswer(response, tests::support::StatusAnswer(
                                      500, "InternalError",
                                      "the change is held in memory but could not be saved"));
    }
  }
  SendAnswer(response, std::move(answer));
}

Result<std::unique_ptr<DevServer>> DevServer::Start(DevServerOptions options) {
  if (options.client_ca_file.empty() && options.token.empty()) {
    return Fail("refusing to serve without authentication: give a client authority and/or a token");
  }
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<DevServer> server(new DevServer());
  server->state_ = std::make_unique<State>(std::move(options));
  State& state = *server->state_;
  if (auto loaded = state.Load(); !loaded) return Fail(loaded.error());
  if (auto listening = state.Listen(); !listening) return Fail(listening.error());
  return server;
}

// Defined here because deleting state_ needs the complete State, which the header only declares.
DevServer::~DevServer() = default;

// server is set once Listen succeeds, and Start hands out no DevServer before that, so the pointer
// is not null here.
int DevServer::port() const { return state_->server->port(); }

std::string DevServer::url() const { return state_->server->url(); }

std::size_t DevServer::loaded() const { return state_->loaded; }

}  // namespace tools::secret_store_dev
