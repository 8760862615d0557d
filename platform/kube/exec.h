// Running a credential plugin and reading its answer. Internal to platform/kube.
#pragma once

#include <string>

#include "platform/errors/errors.h"
#include "platform/kube/config.h"

namespace platform::kube {

struct ExecCredential {
  std::string token;
  std::string cert_data;
  std::string key_data;
};

// Runs the plugin with KUBERNETES_EXEC_INFO describing the request (and the cluster, when the
// plugin asks for it). Its standard error is ours; it gets our terminal as its standard input when
// its interactiveMode and the options allow (then without a time limit). Neither its output nor
// the credential appear in any error text.
Result<ExecCredential> RunExecPlugin(const RESTConfig& config, const ExecOptions& options);

}  // namespace platform::kube
