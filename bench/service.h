// The benchmark service: generated list answers over HTTPS with mutual TLS on 127.0.0.1, rendered
// once at start so that serving costs the same on every request; every other request goes to an
// in-memory store that starts empty.
// It also writes what a user of the plugin has on disk: certificates, a kubeconfig and client
// configurations.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors/errors.h"

namespace bench {

struct ServiceSetup {
  // Receives certificates (ca.crt, client.crt, client.key, ...), "kubeconfig" and the client
  // configurations.
  std::string state_dir;
  // Policies listed in namespace "team1" (config.yaml): the one-request figure.
  std::size_t policies = 10;
  // Per size, a list of n key-value secrets in namespace "size-<n>" (config-<n>.yaml) and a list
  // of n policies in namespace "policies-<n>" (config-policies-<n>.yaml).
  std::vector<std::size_t> sizes;
  // A list of that many key-value secrets that each hold a certificate, in namespace
  // "certificates" (config-certificates.yaml); none for 0.
  std::size_t certificates = 0;
};

// The path of a resource collection in a namespace, as the plugin asks for it.
std::string CollectionPath(const std::string& namespace_name, const std::string& resource);

class Service {
 public:
  // Generates certificates and answers, starts serving on a free port and writes the files. A list
  // of a million objects takes about a second to render.
  static platform::Result<std::unique_ptr<Service>> Start(const ServiceSetup& setup);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const;

  struct State;

 private:
  Service() = default;
  std::unique_ptr<State> state_;
};

}  // namespace bench
