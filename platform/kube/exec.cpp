#include "platform/kube/exec.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cerrno>

#include "platform/text/base64.h"
#include "platform/sys/process.h"
#include "platform/sys/terminal.h"
#include "platform/text/text.h"

namespace platform::kube {
namespace {

using nlohmann::json;
using text::Quote;

// Whether the plugin gets the terminal: only when standard input is one, is ours to give, and the
// plugin may use it. A plugin that must have it fails before it runs when it cannot.
Result<bool> Interactive(const ExecConfig& exec, const ExecOptions& options,
                         const std::string& name) {
  if (exec.interactive_mode == "Never") return false;
  bool always = exec.interactive_mode == "Always";
  std::string_view why;
  if (options.stdin_in_use) {
    why = "standard input is in use: the command reads its input from it";
  } else if (options.no_interaction) {
    why = "shell completion runs without interaction";
  } else if (!sys::StdinIsTerminal()) {
    why = "standard input is not a terminal";
  }
  if (why.empty()) return true;
  if (always)
    return Fail(fmt::format("exec plugin {} has interactiveMode Always, but {}", name, why));
  return false;
}

// What the plugin is told about the request, and about the cluster when it asks.
std::string ExecInfo(const RESTConfig& config, bool interactive) {
  const ExecConfig& exec = *config.exec;
  json info = {{"kind", "ExecCredential"},
               {"apiVersion", exec.api_version},
               {"spec", {{"interactive", interactive}}}};
  if (exec.provide_cluster_info) {
    json cluster = {{"server", config.host}};
    if (!config.server_name.empty()) cluster["tls-server-name"] = config.server_name;
    if (config.insecure) cluster["insecure-skip-tls-verify"] = true;
    if (!config.ca_data.empty())
      cluster["certificate-authority-data"] = text::EncodeBase64(config.ca_data);
    if (!config.proxy_url.empty()) cluster["proxy-url"] = config.proxy_url;
    if (config.disable_compression) cluster["disable-compression"] = true;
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
  auto interactive = Interactive(exec, options, name);
  if (!interactive) return Fail(interactive.error());
  sys::ProcessOptions child;
  child.argv.push_back(exec.command);
  child.argv.insert(child.argv.end(), exec.args.begin(), exec.args.end());
  child.env = exec.env;
  child.env.emplace_back("KUBERNETES_EXEC_INFO", ExecInfo(config, *interactive));
  // What the plugin says goes straight to the user (a device-code login prints its instructions
  // and waits); only its standard output, the credential, is ours.
  child.pass_stderr = true;
  child.pass_stdin = *interactive;
  // A person logging in takes as long as it takes.
  child.timeout = *interactive ? std::chrono::milliseconds(0) : options.timeout;
  auto run = sys::RunProcess(child);
  if (!run && run.error().code() == EFBIG) {
    return Fail(fmt::format("exec plugin {} wrote more than {} MiB of output, its limit", name,
                            child.max_output >> 20));
  }
  if (!run) {
    Error failure(fmt::format("exec plugin {} could not be run", name), run.error());
    if (!exec.install_hint.empty()) failure = Error(failure.text() + "\n\n" + exec.install_hint);
    return Fail(failure);
  }
  // Its own explanation, if any, is already on standard error.
  if (run->exit_code != 0)
    return Fail(fmt::format("exec plugin {} failed with exit status {}", name, run->exit_code));
  if (text::TrimSpace(run->out).empty())
    return Fail(fmt::format("exec plugin {} printed no credential", name));
  // Parse errors quote the input, which may hold the credential, so only the fact is reported.
  json answer = json::parse(run->out, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    return Fail(fmt::format(
        "exec plugin {} printed something other than an ExecCredential JSON document", name));
  }
  if (StringField(answer, "kind") != "ExecCredential") {
    return Fail(fmt::format("exec plugin {} answered with kind {}, expected \"ExecCredential\"",
                            name, Quote(StringField(answer, "kind"))));
  }
  if (StringField(answer, "apiVersion") != exec.api_version) {
    return Fail(fmt::format("exec plugin {} answered with apiVersion {}, expected {}", name,
                            Quote(StringField(answer, "apiVersion")), Quote(exec.api_version)));
  }
  auto status = answer.find("status");
  if (status == answer.end() || !status->is_object()) {
    return Fail(fmt::format("exec plugin {} returned no status", name));
  }
  ExecCredential credential{StringField(*status, "token"),
                            StringField(*status, "clientCertificateData"),
                            StringField(*status, "clientKeyData")};
  if (credential.cert_data.empty() != credential.key_data.empty()) {
    return Fail(
        fmt::format("exec plugin {} returned a client certificate or key without the other", name));
  }
  if (credential.token.empty() && credential.cert_data.empty()) {
    return Fail(fmt::format(
        "exec plugin {} returned neither a token nor a client certificate and key", name));
  }
  return credential;
}

}  // namespace platform::kube
