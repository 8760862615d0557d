/*
 * Turns a kubeconfig, or the service account of a process in a cluster, into a RESTConfig and that
 * into an HTTP client. BuildConfigFromFile decodes the YAML into the record structs, picks one
 * context, and has LoadCluster and then LoadUser check and copy its entries; an empty path leads
 * to InClusterConfig instead. HTTPClientFor goes through TransportConfigFor, which copies the
 * credentials and runs the exec plugin when no static credential is set. The loaders take the
 * entry names for their messages from the RESTConfig, so those are set first.
 */
#include "platform/kube/config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

#include "platform/http/key_pair.h"
#include "platform/kube/exec.h"
#include "platform/sys/environment.h"
#include "platform/sys/files.h"
#include "platform/text/base64.h"
#include "platform/text/text.h"
#include "platform/yaml/decode.h"
#include "platform/yaml/scalar.h"
#include "platform/yaml/to_json.h"

namespace platform::kube {
namespace {

// The configuration of a process running in a cluster (an empty kubeconfig path).
Result<RESTConfig> InClusterConfig(const LoadOptions& options);

using text::Quote;

// 16 MiB, the limit given to the read of the kubeconfig itself.
constexpr std::uint64_t kMaxKubeconfigBytes = 16 * 1024 * 1024;
// 1 MiB, the limit for one certificate, key or token file.
constexpr std::uint64_t kMaxCredentialFileBytes = 1024 * 1024;
// The cluster extension with this name is the one LoadExec passes to the plugin; others are
// ignored.
constexpr std::string_view kExecExtension = "client.authentication.k8s.io/exec";

// A kubeconfig boolean. Kubeconfig readers have always taken the YAML 1.1 words for true and
// false too, so files written for them use them; other documents keep the usual typing.
struct KubeBool {
  bool value = false;
  Result<void> DecodeYAML(const yaml::Node& node, std::string_view field) {
    static constexpr std::string_view kTrue[] = {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
    static constexpr std::string_view kFalse[] = {"n", "N", "no", "No", "NO", "off", "Off", "OFF"};
    // Quoting matters: a plain `on` may be a word for true, while a quoted "on" goes to
    // yaml::Decode as in any other document.
    bool may_be_word = node.IsScalar() && (node.style == yaml::ScalarStyle::Plain ||
                                           node.tag == "tag:yaml.org,2002:bool");
    auto is = [&](const auto& words) {
      return std::find(std::begin(words), std::end(words), node.value) != std::end(words);
    };
    // The lists hold just the extra words; `true` and `false` themselves are left to yaml::Decode,
    // which also reports bad values.
    if (may_be_word && (is(kTrue) || is(kFalse))) {
      value = is(kTrue);
      return {};
    }
    return yaml::Decode(node, value, field);
  }
};

// The body has no fixed shape, so it is kept as a YAML node and turned into JSON in LoadExec once
// its name matches.
struct NamedExtension {
  std::string name;
  std::optional<yaml::Node> extension;
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("extension", extension);
  }
};

// A cluster entry as written. The certificate authority comes either as a file path or as base64
// data; DataOrFile settles which one counts. Fields pairs each key of the document with its
// member, so the key strings must stay exactly as the kubeconfig format spells them.
struct ClusterRecord {
  std::string server;
  std::string certificate_authority;
  std::string certificate_authority_data;
  KubeBool insecure_skip_tls_verify;
  std::string tls_server_name;
  std::string proxy_url;
  KubeBool disable_compression;
  std::vector<NamedExtension> extensions;
  template <class V>
  void Fields(V& v) {
    v("server", server);
    v("certificate-authority", certificate_authority);
    v("certificate-authority-data", certificate_authority_data);
    v("insecure-skip-tls-verify", insecure_skip_tls_verify);
    v("tls-server-name", tls_server_name);
    v("proxy-url", proxy_url);
    v("disable-compression", disable_compression);
    v("extensions", extensions);
  }
};

// Holds names, not the entries themselves; BuildConfigFromFile looks them up in the cluster and
// user lists.
struct ContextRecord {
  std::string cluster;
  std::string user;
  template <class V>
  void Fields(V& v) {
    v("cluster", cluster);
    v("user", user);
  }
};

struct ExecEnvRecord {
  std::string name;
  std::string value;
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("value", value);
  }
};

// An exec section as written, before any check. An empty interactive_mode means that none was set,
// and LoadExec decides by api_version whether that is allowed.
struct ExecRecord {
  std::string api_version;
  std::string command;
  std::vector<std::string> args;
  std::vector<ExecEnvRecord> env;
  KubeBool provide_cluster_info;
  std::string interactive_mode;
  std::string install_hint;
  template <class V>
  void Fields(V& v) {
    v("apiVersion", api_version);
    v("command", command);
    v("args", args);
    v("env", env);
    v("provideClusterInfo", provide_cluster_info);
    v("interactiveMode", interactive_mode);
    v("installHint", install_hint);
  }
};

// The name is all that is read, because such a user is refused and the message quotes it.
struct AuthProviderRecord {
  std::string name;
  template <class V>
  void Fields(V& v) {
    v("name", name);
  }
};

// A user entry as written, where several kinds of credential may be set side by side; LoadUser
// rejects the mixes that conflict. The kubeconfig format itself mixes key styles, so `tokenFile`
// stands beside `client-key`.
struct UserRecord {
  std::string client_certificate;
  std::string client_certificate_data;
  std::string client_key;
  std::string client_key_data;
  std::string token;
  std::string token_file;
  std::string username;
  std::string password;
  // Optional, so that a missing section differs from an empty one: an empty exec section still
  // reaches LoadExec and fails there for its apiVersion.
  std::optional<ExecRecord> exec;
  std::optional<AuthProviderRecord> auth_provider;
  std::string as;
  std::string as_uid;
  std::vector<std::string> as_groups;
  std::map<std::string, std::vector<std::string>> as_user_extra;
  template <class V>
  void Fields(V& v) {
    v("client-certificate", client_certificate);
    v("client-certificate-data", client_certificate_data);
    v("client-key", client_key);
    v("client-key-data", client_key_data);
    v("token", token);
    v("tokenFile", token_file);
    v("username", username);
    v("password", password);
    v("exec", exec);
    v("auth-provider", auth_provider);
    v("as", as);
    v("as-uid", as_uid);
    v("as-groups", as_groups);
    v("as-user-extra", as_user_extra);
  }
};

// A list entry with its body. The body's key differs by list (`cluster`, `context` or `user`), so
// the derived structs supply Fields.
template <class T>
struct Named {
  std::string name;
  std::optional<T> item;
};

struct NamedCluster : Named<ClusterRecord> {
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("cluster", item);
  }
};
struct NamedContext : Named<ContextRecord> {
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("context", item);
  }
};
struct NamedUser : Named<UserRecord> {
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("user", item);
  }
};

// The top level of the file. Clusters, contexts and users are separate lists that refer to each
// other by name.
struct KubeconfigRecord {
  std::string current_context;
  std::vector<NamedCluster> clusters;
  std::vector<NamedContext> contexts;
  std::vector<NamedUser> users;
  template <class V>
  void Fields(V& v) {
    v("current-context", current_context);
    v("clusters", clusters);
    v("contexts", contexts);
    v("users", users);
  }
};

// The first entry of that name; an entry without its body counts as an empty one.
template <class T, class Entry>
std::optional<T> FindNamed(const std::vector<Entry>& entries, const std::string& name) {
  // No value means that the name is not there, which callers report as undefined; an entry lacking
  // its body still gives a value. With duplicate names the later entries are never reached.
  for (const Entry& entry : entries) {
    if (entry.name == name) return entry.item.value_or(T{});
  }
  return std::nullopt;
}

// An empty path stays empty, so a setting that was left out does not turn into the folder itself.
// With dir "/etc/kube", "ca.crt" is joined to the folder and "/tmp/ca.crt" is kept.
std::string Resolve(const std::string& dir, const std::string& path) {
  if (path.empty() || sys::IsAbsolutePath(path)) return path;
  return sys::JoinPath(dir, path);
}

// Embedded data wins over a file, as it does for every kubeconfig consumer.
Result<std::string> DataOrFile(const std::string& data, const std::string& file,
                               const std::string& dir, std::string_view key,
                               std::string_view owner) {
  // Data that does not decode is an error even when a file is named too; there is no falling back.
  // File content, unlike data, is returned without base64 decoding.
  if (!data.empty()) {
    auto decoded = text::DecodeBase64(data);
    if (!decoded) return Wrap(fmt::format("{}-data of {}", key, owner), decoded.error());
    return decoded;
  }
  // Neither form is set: the result is an empty string and not an error, so callers test for empty
  // to see whether a credential exists.
  if (file.empty()) return std::string();
  std::string path = Resolve(dir, file);
  auto content = sys::ReadFile(path, kMaxCredentialFileBytes);
  if (!content)
    return Wrap(fmt::format("cannot read {} {} of {}", key, Quote(path), owner), content.error());
  return content;
}

// The exec extension as the plugin receives it: scalars typed as in any YAML document, mapping
// keys as written.
nlohmann::json ExtensionScalar(const yaml::Node& node) {
  yaml::ScalarValue value = yaml::ResolveScalar(node);
  switch (value.type) {
    case yaml::ScalarType::Null: return nullptr;
    case yaml::ScalarType::Bool: return value.boolean;
    case yaml::ScalarType::Int: return value.integer;
    case yaml::ScalarType::Uint: return value.unsigned_integer;
    case yaml::ScalarType::Float: return value.floating;
    // The exec information is written with nlohmann's own writer, which knows no exact integers:
    // such a number goes as its nearest double, or as text beyond a double's range.
    case yaml::ScalarType::BigInt:
      if (std::isfinite(value.floating)) return value.floating;
      return value.text;
    default: return value.text;
  }
}

// A key such as `1` or `true` stays the text "1" or "true", since JSON object keys are strings.
Result<std::string> ExtensionKey(const yaml::Node& key) { return key.value; }

// The scheme of a URL as a URL parser reads it: the letters before the first ":", lower-cased;
// "" when there is none ("proxy.example:3128" has the scheme "proxy.example").
std::string ProxyScheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string_view scheme = url.substr(0, colon);
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!letter(scheme.front())) return {};
  for (char c : scheme) {
    if (!letter(c) && !digit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return text::ToLower(scheme);
}

// Fills the connection half of `config`. config.cluster_name must be set already, because the
// messages name the cluster by it. On failure `config` may be partly filled, and the caller drops
// it.
Result<void> LoadCluster(const ClusterRecord& cluster, const std::string& dir, RESTConfig& config) {
  std::string owner = fmt::format("cluster {}", Quote(config.cluster_name));
  config.host = cluster.server;
  // The setting is copied here but judged further down, once the certificate authority has been
  // loaded.
  config.insecure = cluster.insecure_skip_tls_verify.value;
  config.server_name = cluster.tls_server_name;
  config.disable_compression = cluster.disable_compression.value;
  if (!cluster.proxy_url.empty()) {
    // The URL may carry a password, so only its scheme is ever repeated.
    std::string scheme = ProxyScheme(cluster.proxy_url);
    if (scheme != "http" && scheme != "https" && scheme != "socks5") {
      return Fail(fmt::format(
          "proxy-url of {} has the unsupported scheme {}; it must be http, https or socks5", owner,
          Quote(scheme)));
    }
    config.proxy_url = cluster.proxy_url;
  }
  auto ca = DataOrFile(cluster.certificate_authority_data, cluster.certificate_authority, dir,
                       "certificate-authority", owner);
  if (!ca) return Fail(ca.error());
  config.ca_data = std::move(*ca);
  // Tested on the loaded bytes, so it covers embedded data and a file alike. An authority file
  // that is empty counts as none.
  if (config.insecure && !config.ca_data.empty()) {
    return Fail(fmt::format(
        "{} sets both insecure-skip-tls-verify and a certificate authority; only one may be used",
        owner));
  }
  return {};
}

// Checks the exec section and stores it in config.exec; the plugin does not run here but later, in
// TransportConfigFor. The cluster entry is needed because the plugin's extra configuration is kept
// there and not with the user.
Result<void> LoadExec(const ExecRecord& exec, const ClusterRecord& cluster, const std::string& dir,
                      RESTConfig& config) {
  std::string owner = fmt::format("user {}", Quote(config.user_name));
  if (exec.api_version != "client.authentication.k8s.io/v1" &&
      exec.api_version != "client.authentication.k8s.io/v1beta1") {
    return Fail(
        fmt::format("exec plugin of {} has apiVersion {}; supported are "
                    "client.authentication.k8s.io/v1 and client.authentication.k8s.io/v1beta1",
                    owner, Quote(exec.api_version)));
  }
  if (exec.command.empty()) return Fail(fmt::format("exec plugin of {} has no command", owner));
  // Built on the side and moved into `config` at the end, so a failed check leaves config.exec
  // unset.
  ExecConfig out;
  out.api_version = exec.api_version;
  // A bare name is looked up in PATH; a relative path belongs to the kubeconfig's folder.
  out.command =
      exec.command.find('/') != std::string::npos ? Resolve(dir, exec.command) : exec.command;
  out.args = exec.args;
  for (const ExecEnvRecord& variable : exec.env)
    out.env.emplace_back(variable.name, variable.value);
  out.provide_cluster_info = exec.provide_cluster_info.value;
  out.interactive_mode = exec.interactive_mode;
  if (out.interactive_mode.empty()) {
    // Older plugins predate the setting; newer ones must say what they need.
    if (exec.api_version != "client.authentication.k8s.io/v1beta1") {
      return Fail(fmt::format(
          "exec plugin of {} sets no interactiveMode; {} plugins must set Never, IfAvailable or "
          "Always",
          owner, exec.api_version));
    }
    out.interactive_mode = "IfAvailable";
  }
  // The comparison is exact, so "never" in lower case is refused.
  if (out.interactive_mode != "Never" && out.interactive_mode != "IfAvailable" &&
      out.interactive_mode != "Always") {
    return Fail(fmt::format(
        "exec plugin of {} has interactiveMode {}; it must be Never, IfAvailable or Always", owner,
        Quote(out.interactive_mode)));
  }
  out.install_hint = exec.install_hint;
  for (const NamedExtension& extension : cluster.extensions) {
    // An extension without a body is skipped. If the name occurs twice, the last one replaces the
    // earlier.
    if (extension.name == kExecExtension && extension.extension) {
      // Inside this block `config` is the extension's JSON and hides the RESTConfig parameter; the
      // assignment after the loop means the parameter again.
      auto config = yaml::ToJSON<nlohmann::json>(*extension.extension,
                                                 {.scalar = ExtensionScalar, .key = ExtensionKey});
      if (!config) return Wrap(fmt::format("exec extension of {}", owner), config.error());
      out.cluster_config = std::make_shared<const nlohmann::json>(std::move(*config));
    }
  }
  config.exec = std::move(out);
  return {};
}

// The bearer token of the user entry. A token file is read again for every request, so its
// content wins over the inline token; the inline token stands in only while the file cannot be
// read or is empty. A token file with nothing to stand in for it must hold a token.
Result<std::string> LoadToken(const UserRecord& user, const std::string& dir,
                              const std::string& owner) {
  // Without a token file the inline token is returned as it is, untrimmed and possibly empty,
  // which means that the user has no token.
  if (user.token_file.empty()) return user.token;
  std::string path = Resolve(dir, user.token_file);
  auto content = sys::ReadFile(path, kMaxCredentialFileBytes);
  // A failed read and a file of nothing but white space both end up as an empty token here;
  // `content` is kept to tell them apart in the error below.
  std::string token = content ? std::string(text::TrimSpace(*content)) : std::string();
  if (!token.empty()) return token;
  if (!user.token.empty()) return user.token;
  if (!content)
    return Wrap(fmt::format("cannot read tokenFile {} of {}", Quote(path), owner), content.error());
  return Fail(fmt::format("read empty token from tokenFile {} of {}", Quote(path), owner));
}

// Fills the credential half of `config` and refuses entries that contradict themselves.
// config.user_name must be set first for the messages. The exec section comes last, after the
// static credentials have been checked, and both may be present: TransportConfigFor chooses
// between them.
Result<void> LoadUser(const UserRecord& user, const ClusterRecord& cluster, const std::string& dir,
                      RESTConfig& config) {
  std::string owner = fmt::format("user {}", Quote(config.user_name));
  if (user.auth_provider) {
    return Fail(fmt::format(
        "{} uses auth-provider {}, which is not supported; use an exec credential plugin", owner,
        Quote(user.auth_provider->name)));
  }
  auto cert = DataOrFile(user.client_certificate_data, user.client_certificate, dir,
                         "client-certificate", owner);
  if (!cert) return Fail(cert.error());
  auto key = DataOrFile(user.client_key_data, user.client_key, dir, "client-key", owner);
  if (!key) return Fail(key.error());
  // A certificate and its key are of use just as a pair, so one without the other is reported
  // here. Either may come from data and the other from a file.
  if (!cert->empty() && key->empty())
    return Fail(fmt::format("{} has a client certificate but no client key", owner));
  if (cert->empty() && !key->empty())
    return Fail(fmt::format("{} has a client key but no client certificate", owner));
  config.cert_data = std::move(*cert);
  config.key_data = std::move(*key);
  // An empty certificate implies an empty key at this point, so the pair is compared just when
  // both exist.
  if (!config.cert_data.empty() && !http::CheckKeyPair(config.cert_data, config.key_data)) {
    return Fail(fmt::format("the client key of {} does not match its client certificate", owner));
  }
  auto token = LoadToken(user, dir, owner);
  if (!token) return Fail(token.error());
  config.bearer_token = std::move(*token);
  config.username = user.username;
  config.password = user.password;
  // config.bearer_token may come from the token file, so a tokenFile beside a username conflicts
  // as much as an inline token does.
  if (!config.bearer_token.empty() && (!config.username.empty() || !config.password.empty())) {
    return Fail(
        fmt::format("{} sets both a token and a username/password; only one may be used", owner));
  }
  // ImpersonationHeaders sends nothing without a user, so these settings would otherwise be
  // dropped silently and the requests would run as the caller's own identity.
  if (user.as.empty() &&
      (!user.as_uid.empty() || !user.as_groups.empty() || !user.as_user_extra.empty())) {
    return Fail(fmt::format(
        "{} sets as-uid, as-groups or as-user-extra without as (the user to act as)", owner));
  }
  config.impersonate_user = user.as;
  config.impersonate_uid = user.as_uid;
  config.impersonate_groups = user.as_groups;
  config.impersonate_extra = user.as_user_extra;
  if (user.exec) return LoadExec(*user.exec, cluster, dir, config);
  return {};
}

}  // namespace

// Resolves names step by step: context, then its cluster, then its user. Each lookup that finds
// nothing ends with a message naming the missing entry. Only the chosen context's entries are
// checked, so a mistake in another cluster or user does not matter.
Result<RESTConfig> BuildConfigFromFile(const std::string& kubeconfig_path,
                                       const LoadOptions& options) {
  if (kubeconfig_path.empty()) return InClusterConfig(options);
  auto content = sys::ReadFile(kubeconfig_path, kMaxKubeconfigBytes);
  if (!content)
    return Wrap(fmt::format("cannot read kubeconfig {}", Quote(kubeconfig_path)), content.error());
  KubeconfigRecord file;
  if (auto decoded = yaml::ReadInto(*content, file); !decoded) {
    return Wrap(fmt::format("cannot parse kubeconfig {}", Quote(kubeconfig_path)), decoded.error());
  }
  RESTConfig config;
  // A context from the options takes the place of current-context, even when the file sets one.
  config.context_name = options.context.empty() ? file.current_context : options.context;
  if (config.context_name.empty()) {
    return Fail(fmt::format("kubeconfig {} sets no current-context", Quote(kubeconfig_path)));
  }
  auto context = FindNamed<ContextRecord>(file.contexts, config.context_name);
  if (!context) {
    return Fail(fmt::format("context {} is not defined in kubeconfig {}",
                            Quote(config.context_name), Quote(kubeconfig_path)));
  }
  if (context->cluster.empty())
    return Fail(fmt::format("context {} names no cluster", Quote(config.context_name)));
  // Must come before LoadCluster and LoadUser, which read these names for their messages.
  config.cluster_name = context->cluster;
  config.user_name = context->user;
  auto cluster = FindNamed<ClusterRecord>(file.clusters, context->cluster);
  if (!cluster) {
    return Fail(fmt::format("cluster {} of context {} is not defined in kubeconfig {}",
                            Quote(context->cluster), Quote(config.context_name),
                            Quote(kubeconfig_path)));
  }
  // Relative paths in the entries count from the kubeconfig's folder, not from the working
  // directory.
  std::string dir = sys::DirName(kubeconfig_path);
  if (auto loaded = LoadCluster(*cluster, dir, config); !loaded) return Fail(loaded.error());
  // A context without a user talks to the cluster anonymously.
  if (context->user.empty()) return config;
  auto user = FindNamed<UserRecord>(file.users, context->user);
  if (!user) {
    return Fail(fmt::format("user {} of context {} is not defined in kubeconfig {}",
                            Quote(context->user), Quote(config.context_name),
                            Quote(kubeconfig_path)));
  }
  // The cluster goes along for LoadExec, which looks for the plugin's extension in it.
  if (auto loaded = LoadUser(*user, *cluster, dir, config); !loaded) return Fail(loaded.error());
  return config;
}

namespace {

Result<RESTConfig> InClusterConfig(const LoadOptions& options) {
  // A variable that is unset and one that is empty are treated alike.
  const std::string host = sys::GetEnv("KUBERNETES_SERVICE_HOST").value_or("");
  const std::string port = sys::GetEnv("KUBERNETES_SERVICE_PORT").value_or("");
  if (host.empty() || port.empty()) {
    return Fail(
        "no kubeconfig path given, and this process does not run inside a cluster "
        "(KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT are not set)");
  }
  RESTConfig config;
  std::string_view host_text(host);
  config.host = host_text.find(':') != std::string_view::npos
                    ? fmt::format("https://[{}]:{}", host_text, port)
                    : fmt::format("https://{}:{}", host_text, port);
  std::string token_path = sys::JoinPath(options.service_account_dir, "token");
  auto token = sys::ReadFile(token_path, kMaxCredentialFileBytes);
  if (!token)
    return Wrap(fmt::format("cannot read the service account token {}", Quote(token_path)),
                token.error());
  // Trimmed because a line end left in the file would otherwise become part of the token.
  config.bearer_token = std::string(text::TrimSpace(*token));
  // Without the service account's CA certificate the system's authorities verify the server.
  auto ca =
      sys::ReadFile(sys::JoinPath(options.service_account_dir, "ca.crt"), kMaxCredentialFileBytes);
  if (ca) config.ca_data = std::move(*ca);
  return config;
}

}  // namespace

namespace {

// "%" is left out although header names allow it, since EscapeExtraKey uses it as its escape sign.
bool IsHeaderKeyByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// An extra key as a header field name may carry it: every byte outside the field-name characters,
// and "%" itself, percent-encoded; the server decodes it again.
std::string EscapeExtraKey(std::string_view key) {
  // "example.org/a%b" becomes "example.org%2Fa%25b". Encoding "%" too keeps the result unambiguous
  // when it is decoded.
  std::string out;
  for (char c : key) {
    auto byte = static_cast<unsigned char>(c);
    if (IsHeaderKeyByte(byte)) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

// Groups and extra values are lists, so a header name is repeated with one value each time; a key
// with no values adds no header.
std::vector<http::Header> ImpersonationHeaders(const RESTConfig& config) {
  std::vector<http::Header> headers;
  if (config.impersonate_user.empty()) return headers;
  headers.push_back({"Impersonate-User", config.impersonate_user});
  if (!config.impersonate_uid.empty())
    headers.push_back({"Impersonate-Uid", config.impersonate_uid});
  for (const std::string& group : config.impersonate_groups)
    headers.push_back({"Impersonate-Group", group});
  for (const auto& [key, values] : config.impersonate_extra) {
    for (const std::string& value : values)
      headers.push_back({"Impersonate-Extra-" + EscapeExtraKey(key), value});
  }
  return headers;
}

}  // namespace

// Copies the settings and, if needed, runs the exec plugin, so a call may start a process and take
// time. A plugin that fails makes the whole call fail; it does not go on without credentials.
Result<http::ClientConfig> TransportConfigFor(const RESTConfig& config,
                                              const ExecOptions& options) {
  http::ClientConfig out;
  out.tls.ca_data = config.ca_data;
  out.tls.insecure = config.insecure;
  out.tls.server_name = config.server_name;
  out.tls.cert_data = config.cert_data;
  out.tls.key_data = config.key_data;
  out.bearer_token = config.bearer_token;
  out.username = config.username;
  out.password = config.password;
  out.proxy_url = config.proxy_url;
  out.headers = ImpersonationHeaders(config);
  // A static credential of the user entry is used as it is: the plugin does not run, and what it
  // would print is never combined with it.
  bool has_static_credential = !config.bearer_token.empty() || !config.username.empty() ||
                               (!config.cert_data.empty() && !config.key_data.empty());
  if (config.exec && !has_static_credential) {
    auto credential = RunExecPlugin(config, options);
    if (!credential) return Wrap("getting credentials", credential.error());
    // The plugin may supply a token, a certificate or both, so the two are tested separately. With
    // a token, basic credentials are cleared so that one form of login remains.
    if (!credential->token.empty()) {
      out.bearer_token = std::move(credential->token);
      out.username.clear();
      out.password.clear();
    }
    if (!credential->cert_data.empty()) {
      out.tls.cert_data = std::move(credential->cert_data);
      out.tls.key_data = std::move(credential->key_data);
    }
  }
  return out;
}

Result<http::Client> HTTPClientFor(const RESTConfig& config, const ClientOptions& options) {
  ExecOptions exec = options.exec;
  // The plugin runs before the client exists, so the client's limits cannot cover it and its own
  // timeout is shortened: 60 s with a time limit of 10 s becomes 10 s. `exec` is a copy, which
  // leaves the caller's options unchanged.
  if (options.time_limit) exec.timeout = std::min(exec.timeout, *options.time_limit);
  auto transport = TransportConfigFor(config, exec);
  if (!transport) return Fail(transport.error());
  transport->limits =
      options.time_limit ? options.limits.BoundedBy(*options.time_limit) : options.limits;
  return http::Client::New(std::move(*transport));
}

}  // namespace platform::kube
