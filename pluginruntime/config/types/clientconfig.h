// The host CLI's client configuration model: the records the configuration file decodes into, and
// the queries on contexts and feature flags. The plugin only reads this model; nothing here writes
// the file back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"

namespace pluginruntime::config {

// The kind of a context. Contexts of other kinds are kept and found by name, but only the
// supported kinds ever have an active context.
using ContextType = std::string;
inline constexpr std::string_view ContextTypeKubernetes = "kubernetes";
inline constexpr std::string_view ContextTypeVelmora = "velmora";
// The supported kinds, in the order the active contexts are collected.
inline constexpr std::string_view SupportedContextTypes[] = {ContextTypeKubernetes,
                                                             ContextTypeVelmora};

// Feature name to its value, such as "true"; the value is kept as written.
using FeatureMap = std::map<std::string, std::string>;

// Free entries of a context, kept as YAML values so the caller can tell text from other values.
using AdditionalMetadata = std::map<std::string, platform::yaml::Node>;

struct ClusterServer {
  std::string Endpoint;  // base URL of the services reached through the cluster
  std::string Path;      // kubeconfig file holding the cluster's credentials
  std::string Context;   // a context name inside that kubeconfig file

  template <class V>
  void Fields(V& v) {
    v("endpoint", Endpoint);
    v("path", Path);
    v("context", Context);
  }
};

struct GlobalServerAuth {
  std::string Issuer;
  std::string UserName;
  std::vector<std::string> Permissions;
  std::string AccessToken;
  std::string IDToken;
  std::string RefreshToken;
  // The point in time as the file writes it; nothing here reads it, so it is not interpreted.
  std::string Expiration;
  std::string Type;

  template <class V>
  void Fields(V& v) {
    v("issuer", Issuer);
    v("userName", UserName);
    v("permissions", Permissions);
    v("accessToken", AccessToken);
    v("IDToken", IDToken);
    v("refresh_token", RefreshToken);
    v("expiration", Expiration);
    v("type", Type);
  }
};

struct GlobalServer {
  std::string Endpoint;
  GlobalServerAuth Auth;

  template <class V>
  void Fields(V& v) {
    v("endpoint", Endpoint);
    v("auth", Auth);
  }
};

struct Context {
  std::string Name;
  config::ContextType ContextType;
  std::optional<GlobalServer> GlobalOpts;
  std::optional<ClusterServer> ClusterOpts;
  config::AdditionalMetadata AdditionalMetadata;

  template <class V>
  void Fields(V& v) {
    v("name", Name);
    v("contextType", ContextType);
    v("globalOpts", GlobalOpts);
    v("clusterOpts", ClusterOpts);
    v("additionalMetadata", AdditionalMetadata);
  }
};

struct ClientOptions {
  // Plugin name to its feature flags. Absent and empty are told apart: an empty mapping exists.
  std::optional<std::map<std::string, FeatureMap>> Features;
  std::optional<std::map<std::string, std::string>> Env;

  template <class V>
  void Fields(V& v) {
    v("features", Features);
    v("env", Env);
  }
};

struct Cert {
  std::string Host;
  std::string CACertData;
  std::string Insecure;        // "true"/"false" as written
  std::string SkipCertVerify;  // "true"/"false" as written

  template <class V>
  void Fields(V& v) {
    v("host", Host);
    v("caCertData", CACertData);
    v("insecure", Insecure);
    v("skipCertVerify", SkipCertVerify);
  }
};

struct TelemetryOptions {
  std::string Source;

  template <class V>
  void Fields(V& v) {
    v("source", Source);
  }
};

struct OCIDiscovery {
  std::string Name;
  std::string Image;

  template <class V>
  void Fields(V& v) {
    v("name", Name);
    v("image", Image);
  }
};

struct GenericRESTDiscovery {
  std::string Name;
  std::string Endpoint;
  std::string BasePath;

  template <class V>
  void Fields(V& v) {
    v("name", Name);
    v("endpoint", Endpoint);
    v("basePath", BasePath);
  }
};

struct KubernetesDiscovery {
  std::string Name;
  std::string Path;
  std::string Context;
  std::string KubeConfigBytes;  // the bytes as the file writes them; never read here
  std::string Version;

  template <class V>
  void Fields(V& v) {
    v("name", Name);
    v("path", Path);
    v("context", Context);
    v("kubeConfigBytes", KubeConfigBytes);
    v("version", Version);
  }
};

struct LocalDiscovery {
  std::string Name;
  std::string Path;

  template <class V>
  void Fields(V& v) {
    v("name", Name);
    v("path", Path);
  }
};

// One plugin discovery source: one of the four is filled.
struct PluginDiscovery {
  std::optional<OCIDiscovery> OCI;
  std::optional<GenericRESTDiscovery> REST;
  std::optional<KubernetesDiscovery> Kubernetes;
  std::optional<LocalDiscovery> Local;

  template <class V>
  void Fields(V& v) {
    v("oci", OCI);
    v("rest", REST);
    v("k8s", Kubernetes);
    v("local", Local);
  }
};

// The host CLI's own options; decoded so the file reads cleanly, never consulted here.
struct CoreCliOptions {
  std::string PavoOptIn;
  std::string CliID;
  std::optional<TelemetryOptions> Telemetry;
  std::vector<PluginDiscovery> DiscoverySources;

  template <class V>
  void Fields(V& v) {
    v("pavoOptIn", PavoOptIn);
    v("cliId", CliID);
    v("telemetry", Telemetry);
    v("discoverySources", DiscoverySources);
  }
};

// A feature path "features.<plugin>.<feature>" taken apart.
struct FeaturePath {
  std::string Plugin;
  std::string Feature;
};

// The whole configuration file.
struct ClientConfig {
  std::vector<Context> KnownContexts;
  std::map<config::ContextType, std::string> CurrentContext;
  std::optional<config::ClientOptions> ClientOptions;
  std::optional<config::CoreCliOptions> CoreCliOptions;
  std::vector<Cert> Certs;

  template <class V>
  void Fields(V& v) {
    v("contexts", KnownContexts);
    v("currentContext", CurrentContext);
    v("clientOptions", ClientOptions);
    v("cli", CoreCliOptions);
    v("certs", Certs);
  }

  // The first context of that name, in file order.
  platform::Result<Context> GetContext(std::string_view name) const;
  bool HasContext(std::string_view name) const;
  // The context `currentContext` names for the type.
  platform::Result<Context> GetActiveContext(std::string_view type) const;
  // The active context of each supported type that has one; types whose current context is
  // unset or dangling are left out. Never fails.
  std::map<config::ContextType, Context> GetAllActiveContextsMap() const;
  // The names of GetAllActiveContextsMap's contexts (here in the map's key order).
  std::vector<std::string> GetAllActiveContextsList() const;
  // Records `name` as the current context of the type, then checks that such a context exists;
  // the entry stays recorded even when it does not.
  platform::Result<void> SetActiveContext(std::string_view type, std::string_view name);

  // The `env` mapping of clientOptions; none when there is no clientOptions (or no env).
  std::optional<std::map<std::string, std::string>> GetEnvConfigurations() const;

  static platform::Result<FeaturePath> SplitFeaturePath(std::string_view path);
  platform::Result<std::map<std::string, FeatureMap>> GetAllFeatureFlags() const;
  // Whether the plugin's feature has a non-empty value; the value itself is not interpreted.
  bool IsFeatureFlagSet(std::string_view plugin, std::string_view feature) const;
  // The feature's value read as a boolean; an unset feature is not activated.
  platform::Result<bool> IsConfigFeatureActivated(std::string_view path) const;
};

// Whether a YAML value is text: a string scalar (plain, quoted or block, or tagged !!str), or a
// plain date, which stays the text the user wrote. Numbers, booleans, null, sequences and mappings
// are not.
bool IsTextValue(const platform::yaml::Node& value);
// The context's metadata entry under `key` when it holds a text value (the empty text included).
std::optional<std::string> MetadataText(const Context& context, std::string_view key);

}  // namespace pluginruntime::config
