// The development secret store service: the in-memory store of tests/support over HTTPS on
// 127.0.0.1, with client certificates and/or a bearer token checked and one log line per request.
// With a data file, every change the store accepts is saved before the client gets its answer.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/errors/errors.h"
#include "tools/secret-store-dev/data_file.h"

namespace tools::secret_store_dev {

using platform::Result;

struct DevServerOptions {
  std::string api_group;
  int port = 0;  // 0: any free port
  // The server's certificate and key (PEM files); read at start.
  std::string cert_file;
  std::string key_file;
  // A client certificate issued by this authority (PEM file) authenticates a request.
  std::string client_ca_file;
  // "Authorization: Bearer <token>" authenticates a request.
  std::string token;
  // At least one of the two must be set: the store holds secrets.
  std::optional<DataFile> data;
  // Where request lines go.
  std::FILE* log = stderr;
};

class DevServer {
 public:
  // Loads the data file into the store, then listens.
  static Result<std::unique_ptr<DevServer>> Start(DevServerOptions options);
  // Stops listening and waits for requests in flight.
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  int port() const;
  std::string url() const;  // "https://127.0.0.1:<port>"
  // Objects loaded from the data file at start.
  std::size_t loaded() const;

  struct State;

 private:
  DevServer() = default;
  std::unique_ptr<State> state_;
};

}  // namespace tools::secret_store_dev
