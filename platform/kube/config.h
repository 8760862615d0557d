// Kubeconfig loading: the current context's cluster and user become a REST client configuration,
// from which an HTTP client with the same TLS settings and credentials is built.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
  // "Never", "IfAvailable" or "Always": whether the plugin may have the terminal to ask the user
  // something. v1beta1 plugins that leave it out get "IfAvailable".
  std::string interactive_mode;
  std::string install_hint;
  // The cluster's "client.authentication.k8s.io/exec" extension, passed on with the cluster info
  // (behind a pointer, so that this header needs only the tree's declaration).
  std::shared_ptr<const nlohmann::json> cluster_config;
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
  bool disable_compression = false;
  std::string cert_data;
  std::string key_data;

  std::string bearer_token;
  std::string username;
  std::string password;
  // http, https or socks5; every request goes through it, whatever the environment says.
  std::string proxy_url;
  std::optional<ExecConfig> exec;

  // Whom the requests act as (as, as-uid, as-groups, as-user-extra); empty user: nobody.
  std::string impersonate_user;
  std::string impersonate_uid;
  std::vector<std::string> impersonate_groups;
  std::map<std::string, std::vector<std::string>> impersonate_extra;
};

struct LoadOptions {
  // The context to use; empty: the file's current-context.
  std::string context;
  // Where the in-cluster service account's token and CA certificate are.
  std::string service_account_dir = "/var/run/secrets/kubernetes.io/serviceaccount";
};

// Loads the kubeconfig file at the path and resolves the context (options.context, else the
// file's current-context). An empty path means the in-cluster service account:
// KUBERNETES_SERVICE_HOST/_PORT and the token and CA certificate of options.service_account_dir.
Result<RESTConfig> BuildConfigFromFile(const std::string& kubeconfig_path,
                                       const LoadOptions& options = {});

struct ExecOptions {
  // A credential plugin without the terminal that runs longer is stopped and fails. One with the
  // terminal has no limit: a person is logging in.
  std::chrono::milliseconds timeout{60'000};
  // Standard input carries data of ours (a request document): no plugin gets it. "IfAvailable"
  // then runs without the terminal and "Always" fails.
  bool stdin_in_use = false;
  // Nobody is there to answer (shell completion): no plugin gets the terminal.
  bool no_interaction = false;
};

// The HTTP client settings of the configuration. Runs the credential plugin when the user entry
// has one and no static credential (token, token file, username, client certificate).
Result<http::ClientConfig> TransportConfigFor(const RESTConfig& config,
                                              const ExecOptions& options = {});

// What a client needs beyond the configuration: how a credential plugin runs, the limits of the
// network waits, and a time limit on them all.
struct ClientOptions {
  ExecOptions exec;
  http::TransferLimits limits;
  // Connecting, each rate window, the whole transfer and a credential plugin each get at most
  // this long (someone is waiting on a short answer); none: the limits above and the plugin's.
  std::optional<std::chrono::milliseconds> time_limit;
};

// An HTTP client carrying the configuration's TLS settings and credentials.
Result<http::Client> HTTPClientFor(const RESTConfig& config, const ClientOptions& options = {});

}  // namespace platform::kube
