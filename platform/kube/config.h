// Kubeconfig loading: the current context's cluster and user become a REST client configuration,
// from which an HTTP client with the same TLS settings and credentials is built.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/http/client.h"

namespace platform::kube {

// A client.authentication.k8s.io credential plugin (v1 or v1beta1).
struct ExecConfig {
  std::string api_version;
  // Resolved against the kubeconfig's folder when it is a relative path with a "/".
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  bool provide_cluster_info = false;
  // Recorded only: plugins always run without a terminal.
  std::string interactive_mode;
  std::string install_hint;
  // The cluster's "client.authentication.k8s.io/exec" extension, passed on with the cluster info.
  std::optional<nlohmann::json> cluster_config;
};

struct RESTConfig {
  // The cluster's API server address.
  std::string host;
  // The names the configuration came from, for messages.
  std::string context_name;
  std::string cluster_name;
  std::string user_name;

  // PEM texts, read from files or decoded from the embedded data at load time.
  std::string ca_data;
  bool insecure = false;
  std::string server_name;
  std::string cert_data;
  std::string key_data;

  std::string bearer_token;
  std::string username;
  std::string password;
  std::string proxy_url;
  std::optional<ExecConfig> exec;
};

struct LoadOptions {
  // Where the in-cluster service account's token and CA certificate are.
  std::string service_account_dir = "/var/run/secrets/kubernetes.io/serviceaccount";
};

// Loads the kubeconfig file at the path and resolves its current context. An empty path means
// the in-cluster service account.
Result<RESTConfig> BuildConfigFromFile(const std::string& kubeconfig_path, const LoadOptions& options = {});

// The configuration of a process running in a cluster: KUBERNETES_SERVICE_HOST/_PORT and the
// service account's token and CA certificate.
Result<RESTConfig> InClusterConfig(const LoadOptions& options = {});

struct ExecOptions {
  // A credential plugin that runs longer is stopped and fails.
  std::chrono::milliseconds timeout{60'000};
};

// The HTTP client settings of the configuration. Runs the credential plugin, when there is one.
Result<http::ClientConfig> TransportConfigFor(const RESTConfig& config, const ExecOptions& options = {});

// An HTTP client carrying the configuration's TLS settings and credentials.
Result<http::Client> HTTPClientFor(const RESTConfig& config, const ExecOptions& options = {});

}  // namespace platform::kube
