/*
 * Builds two YAML files as text, a kubeconfig and the client's own configuration, from option
 * structs. Values from the options are written as quoted scalars through Q, so special characters
 * cannot change the structure, while keys and indentation are fixed text. Line leaves out a key
 * whose value is empty, which lets a caller omit a setting by not filling it in. The two Write
 * functions pass the finished text to WriteFile and return its result.
 */
#include "tests/support/configs.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "tests/common/files.h"

namespace tests::support {
namespace {

// A JSON string is a valid double-quoted YAML scalar, whatever it holds.
std::string Q(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

void Line(std::string& out, int indent, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  // The empty string padded to the indent width makes the leading blanks: indent 4, key "token"
  // and value "a" give four blanks and then token: "a".
  out += fmt::format("{:{}}{}: {}\n", "", indent, key, Q(value));
}

}  // namespace

// Encodes with padding and without line breaks, so the result fits in one scalar. "Man" becomes
// "TWFu", "Ma" becomes "TWE=" and "M" becomes "TQ==".
std::string Base64(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Adding to i, not subtracting from the unsigned size, keeps the test right for inputs shorter
  // than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    // The casts matter: a byte of 0x80 or more in a signed char would extend its sign over the
    // other bytes' bits.
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // Zero, one or two bytes are left over. With none, as for empty input, neither branch runs.
  if (i + 1 == data.size()) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string KubeconfigYAML(const KubeconfigOptions& o) {
  std::string out = "apiVersion: v1\nkind: Config\n";
  out += fmt::format("current-context: {}\n", Q(o.context_name));
  out += fmt::format("clusters:\n- name: {}\n  cluster:\n", Q(o.cluster_name));
  Line(out, 4, "server", o.server);
  if (!o.ca_pem.empty()) Line(out, 4, "certificate-authority-data", Base64(o.ca_pem));
  Line(out, 4, "certificate-authority", o.ca_file);
  if (o.insecure) out += "    insecure-skip-tls-verify: true\n";
  Line(out, 4, "tls-server-name", o.tls_server_name);
  out += fmt::format("contexts:\n- name: {}\n  context:\n    cluster: {}\n    user: {}\n",
                     Q(o.context_name), Q(o.cluster_name), Q(o.user_name));
  out += fmt::format("users:\n- name: {}\n  user:\n", Q(o.user_name));
  // Remembers where the user's settings begin, to tell at the end whether any were written.
  std::size_t user_start = out.size();
  if (!o.client_cert_pem.empty())
    Line(out, 4, "client-certificate-data", Base64(o.client_cert_pem));
  if (!o.client_key_pem.empty()) Line(out, 4, "client-key-data", Base64(o.client_key_pem));
  Line(out, 4, "client-certificate", o.client_cert_file);
  Line(out, 4, "client-key", o.client_key_file);
  Line(out, 4, "token", o.token);
  Line(out, 4, "tokenFile", o.token_file);
  if (o.exec) {
    out += "    exec:\n";
    Line(out, 6, "apiVersion", o.exec->api_version);
    Line(out, 6, "command", o.exec->command);
    if (!o.exec->args.empty()) {
      out += "      args:\n";
      for (const std::string& arg : o.exec->args) out += fmt::format("      - {}\n", Q(arg));
    }
    if (!o.exec->env.empty()) {
      out += "      env:\n";
      for (const auto& [name, value] : o.exec->env) {
        out += fmt::format("      - name: {}\n        value: {}\n", Q(name), Q(value));
      }
    }
    if (o.exec->provide_cluster_info) out += "      provideClusterInfo: true\n";
    // Version v1 of the exec credential API requires this field; Never means the command gets no
    // standard input.
    out += "      interactiveMode: Never\n";
  }
  // A bare "user:" would read as null, so a user without credentials gets an empty mapping.
  if (out.size() == user_start) out += "    {}\n";
  return out;
}

platform::Result<void> WriteKubeconfig(const std::string& path, const KubeconfigOptions& options) {
  return tests::common::WriteFile(path, KubeconfigYAML(options));
}

std::string ClientConfigYAML(const std::vector<ContextOptions>& contexts) {
  std::string out = "contexts:\n";
  // Likewise, a bare "contexts:" would be null and not an empty list.
  if (contexts.empty()) out = "contexts: []\n";
  for (const ContextOptions& c : contexts) {
    out += fmt::format("- name: {}\n  contextType: {}\n", Q(c.name), Q(c.context_type));
    if (c.cluster_opts) {
      out += "  clusterOpts:\n";
      if (c.endpoint) Line(out, 4, "endpoint", *c.endpoint);
      Line(out, 4, "path", c.kubeconfig_path);
      // Written even when empty, as "", unlike the endpoint and path above, which Line drops.
      out += fmt::format("    context: {}\n", Q(c.kube_context));
    }
    if (c.namespace_name)
      out += fmt::format("  additionalMetadata:\n    namespaceName: {}\n", Q(*c.namespace_name));
  }
  // Collected first so that the heading appears only when some context is current. The context
  // type is the key, so at most one context of each type may be marked current, or the mapping
  // would repeat a key.
  std::string current;
  for (const ContextOptions& c : contexts) {
    if (c.current) current += fmt::format("  {}: {}\n", Q(c.context_type), Q(c.name));
  }
  if (!current.empty()) out += "currentContext:\n" + current;
  return out;
}

platform::Result<void> WriteClientConfig(const std::string& path,
                                         const std::vector<ContextOptions>& contexts) {
  return tests::common::WriteFile(path, ClientConfigYAML(contexts));
}

}  // namespace tests::support
