// The secret store service for tests: the in-memory store (store.h) over HTTPS on 127.0.0.1 (a
// free port), every request recorded, and answers that a test can script. Started by Start,
// stopped by the destructor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "tests/support/store.h"

namespace tests::support {

struct ServiceOptions {
  std::string api_group{kDefaultServiceGroup};
  // The server's certificate and key (PEM files).
  std::string cert_file;
  std::string key_file;
  // When set, a client certificate issued by this authority (PEM file) authenticates a request;
  // a certificate from another authority fails the handshake.
  std::string client_ca_file;
  // When set, "Authorization: Bearer <token>" authenticates a request.
  std::string bearer_token;
  // With client_ca_file: a handshake without a client certificate fails.
  bool require_client_certificate = false;
  // With neither of the two, every request is accepted; with one or both, a request that none of
  // them authenticates is answered 401.
};

struct RecordedRequest {
  std::string method;
  // The request target exactly as sent (percent-encoding and query kept).
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The common name of the client certificate presented in the handshake, or "" for none.
  std::string client_subject;

  // The first value of a header field (name compared without case), or nullptr.
  const std::string* Header(std::string_view name) const;
  // Every value of a header field, in the order sent.
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

// An answer given instead of the service's own. The reason phrase is the standard one of the code.
struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class SecretStoreService {
 public:
  static platform::Result<std::unique_ptr<SecretStoreService>> Start(ServiceOptions options);
  ~SecretStoreService();
  SecretStoreService(const SecretStoreService&) = delete;
  SecretStoreService& operator=(const SecretStoreService&) = delete;

  int port() const;
  // "https://127.0.0.1:<port>"
  std::string url() const;

  // Every request so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  void ClearRequests();

  // The next request (after the ones already scripted) gets this answer, whatever it asks.
  void Script(ScriptedAnswer answer);

  // Direct access to the stored objects, for fixtures and checks.
  void Put(const std::string& namespace_name, const std::string& resource,
           nlohmann::ordered_json object);
  std::optional<nlohmann::ordered_json> Get(const std::string& namespace_name,
                                            const std::string& resource,
                                            const std::string& name) const;

  struct State;

 private:
  SecretStoreService() = default;
  std::unique_ptr<State> state_;
};

}  // namespace tests::support
