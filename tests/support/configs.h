// Kubeconfig files and host client configuration files for tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace tests::support {

struct ExecPlugin {
  std::string api_version = "client.authentication.k8s.io/v1";
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  bool provide_cluster_info = false;
};

// One cluster, one user and one context that is current. Empty fields are left out.
struct KubeconfigOptions {
  std::string context_name = "test-context";
  std::string cluster_name = "test-cluster";
  std::string user_name = "test-user";
  std::string server;
  // The authority as embedded PEM (written base64-encoded) or as a path.
  std::string ca_pem;
  std::string ca_file;
  bool insecure = false;
  std::string tls_server_name;
  std::string client_cert_pem;
  std::string client_key_pem;
  std::string client_cert_file;
  std::string client_key_file;
  std::string token;
  std::string token_file;
  std::optional<ExecPlugin> exec;
};

std::string KubeconfigYAML(const KubeconfigOptions& options);
platform::Result<void> WriteKubeconfig(const std::string& path, const KubeconfigOptions& options);

// One context of the host's client configuration file.
struct ContextOptions {
  std::string name = "test-context";
  std::string context_type = "kubernetes";
  // When false the context has no clusterOpts at all.
  bool cluster_opts = true;
  std::optional<std::string> endpoint;        // clusterOpts.endpoint, left out when empty
  std::string kubeconfig_path;                // clusterOpts.path
  std::string kube_context;                   // clusterOpts.context
  std::optional<std::string> namespace_name;  // additionalMetadata.namespaceName
  // Named in currentContext for its type.
  bool current = true;
};

std::string ClientConfigYAML(const std::vector<ContextOptions>& contexts);
platform::Result<void> WriteClientConfig(const std::string& path,
                                         const std::vector<ContextOptions>& contexts);

// Standard base64 with padding.
std::string Base64(std::string_view data);

}  // namespace tests::support
