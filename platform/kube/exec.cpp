#include "platform/kube/exec.h"

#include <fmt/format.h>

#include <cerrno>

#include "platform/text/base64.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"

namespace platform::kube {
namespace {

using nlohmann::json;
using text::Quote;

// What the plugin is told about the request, and about the cluster when it asks.
std::string ExecInfo(const RESTConfig& config) {
  const ExecConfig& exec = *config.exec;
  json info = {{"kind", "ExecCredential"}, {"apiVersion", exec.api_version}, {"spec", {{"interactive", false}}}};
  if (exec.provide_cluster_info) {
    json cluster = {{"server", config.host}};
    if (!config.server_name.empty()) cluster["tls-server-name"] = config.server_name;
    if (config.insecure) cluster["insecure-skip-tls-verify"] = true;
    if (!config.ca_data.empty()) cluster["certificate-authority-data"] = text::EncodeBase64(config.ca_data);
    if (!config.proxy_url.empty()) cluster["proxy-url"] = config.proxy_url;
    if (exec.cluster_config) cluster["config"] = *exec.cluster_config;
    info["spec"]["cluster"] = std::move(cluster);
  }
  return info.dump();
}

std::string StringField(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<ExecCredential> RunExecPlugin(const RESTConfig& config, const ExecOptions& options) {
  const ExecConfig& exec = *config.exec;
  std::string name = Quote(exec.command);
  sys::ProcessSpec spec;
  spec.argv.push_back(exec.command);
  spec.argv.insert(spec.argv.end(), exec.args.begin(), exec.args.end());
  spec.env = exec.env;
  spec.env.emplace_back("KUBERNETES_EXEC_INFO", ExecInfo(config));
  spec.timeout = options.timeout;
  auto run = sys::RunProcess(spec);
  if (!run && run.error().code() == EFBIG) {
    return Fail(fmt::format("exec plugin {} wrote more than {} MiB of output, its limit", name, spec.max_output >> 20));
  }
  if (!run) {
    Error failure(fmt::format("exec plugin {} could not be run", name), run.error());
    if (!exec.install_hint.empty()) failure = Error(failure.text() + "\n\n" + exec.install_hint);
    return Fail(failure);
  }
  if (run->exit_code != 0) {
    std::string_view err = text::TrimSpace(run->err);
    if (err.empty()) return Fail(fmt::format("exec plugin {} failed with exit status {}", name, run->exit_code));
    return Fail(fmt::format("exec plugin {} failed with exit status {}: {}", name, run->exit_code, err));
  }
  if (text::TrimSpace(run->out).empty()) return Fail(fmt::format("exec plugin {} printed no credential", name));
  // Parse errors quote the input, which may hold the credential, so only the fact is reported.
  json answer = json::parse(run->out, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    return Fail(fmt::format("exec plugin {} printed something other than an ExecCredential JSON document", name));
  }
  if (StringField(answer, "kind") != "ExecCredential") {
    return Fail(fmt::format("exec plugin {} answered with kind {}, expected \"ExecCredential\"", name,
                            Quote(StringField(answer, "kind"))));
  }
  if (StringField(answer, "apiVersion") != exec.api_version) {
    return Fail(fmt::format("exec plugin {} answered with apiVersion {}, expected {}", name,
                            Quote(StringField(answer, "apiVersion")), Quote(exec.api_version)));
  }
  auto status = answer.find("status");
  if (status == answer.end() || !status->is_object()) {
    return Fail(fmt::format("exec plugin {} returned no status", name));
  }
  ExecCredential credential{StringField(*status, "token"), StringField(*status, "clientCertificateData"),
                            StringField(*status, "clientKeyData")};
  if (credential.cert_data.empty() != credential.key_data.empty()) {
    return Fail(fmt::format("exec plugin {} returned a client certificate or key without the other", name));
  }
  if (credential.token.empty() && credential.cert_data.empty()) {
    return Fail(fmt::format("exec plugin {} returned neither a token nor a client certificate and key", name));
  }
  return credential;
}

}  // namespace platform::kube
