// secret-store-dev: a local secret store service for trying the secret plugin without a cluster.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/cli/command.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"
#include "tests/support/configs.h"
#include "tests/support/store.h"
#include "tools/secret-store-dev/credentials.h"
#include "tools/secret-store-dev/data_file.h"
#include "tools/secret-store-dev/dev_server.h"

namespace tools::secret_store_dev {
namespace {

using platform::Fail;
using platform::Result;
using platform::Wrap;

constexpr const char* kContextName = "secret-store-dev";

// main binds a flag to each field. An empty path means that the option was not given.
struct Options {
  std::int32_t port = 0;
  std::string data;
  std::string state_dir;
  std::string cert;
  std::string key;
  std::string client_ca;
  std::string token_file;
  std::string namespace_name;
  std::string api_group;
  bool write_configs = false;
};

// Looks at the option values alone and opens nothing, so a set-up refused here leaves no folder or
// file behind. There are two modes: with --cert and --key the caller must also name a way to
// authenticate; without them Serve uses a generated authority, so client certificates are checked
// in any case.
Result<void> CheckOptions(const Options& o) {
  // The field is wider than a port number, so 70000 arrives as it was typed and is refused here
  // instead of wrapping to another port.
  if (o.port < 0 || o.port > 65535)
    return Fail(fmt::format("--port {} is not a port number (0 picks a free one)", o.port));
  // The two sides differ when just one option is given: --cert x.crt alone compares false with
  // true. Past this line, cert alone tells which mode is in use.
  if (o.cert.empty() != o.key.empty()) return Fail("--cert and --key go together");
  bool own_certs = !o.cert.empty();
  if (!own_certs && !o.client_ca.empty()) {
    return Fail(
        "--client-ca goes with --cert and --key; without them the service makes its own authority");
  }
  if (own_certs && o.client_ca.empty() && o.token_file.empty()) {
    return Fail("refusing to serve without authentication: give --client-ca and/or --token-file");
  }
  // The written kubeconfig embeds a client certificate with its key, and those exist only when the
  // service makes them.
  if (own_certs && o.write_configs) {
    return Fail(
        "--write-configs needs the certificates the service makes; leave out --cert and --key");
  }
  // The namespace is used only in the written client configuration, so an empty one does no harm
  // without --write-configs.
  if (o.write_configs && o.namespace_name.empty()) return Fail("--namespace must not be empty");
  return {};
}

// Trimming lets the file end in a newline: "dev-token-1234\n" gives "dev-token-1234". A file with
// nothing but white space is an error, because DevServer takes an empty token to mean that no
// token was set.
Result<std::string> ReadToken(const std::string& path) {
  auto text = platform::sys::ReadFile(path, 64 * 1024);
  if (!text) return Wrap("cannot read the token file " + path, text.error());
  std::string token(platform::text::TrimSpace(*text));
  if (token.empty()) return Fail("the token file " + path + " is empty");
  return token;
}

struct WrittenConfigs {
  std::string kubeconfig;
  std::string client_config;
};

// A kubeconfig with the authority and the client certificate embedded, and a client
// configuration whose one context is current and points at the service through it.
Result<WrittenConfigs> WriteConfigs(const std::string& state_dir, const std::string& url,
                                    const GeneratedCredentials& generated,
                                    const std::string& namespace_name) {
  WrittenConfigs paths{platform::sys::JoinPath(state_dir, "kubeconfig.yaml"),
                       platform::sys::JoinPath(state_dir, "config.yaml")};
  tests::support::KubeconfigOptions kubeconfig;
  kubeconfig.context_name = kContextName;
  kubeconfig.cluster_name = kContextName;
  kubeconfig.user_name = kContextName;
  // The address includes the real port, which with --port 0 is known only once the service
  // listens. That is why the configs are written after the start.
  kubeconfig.server = url;
  kubeconfig.ca_pem = generated.certificates.ca.cert_pem;
  kubeconfig.client_cert_pem = generated.certificates.client.cert_pem;
  kubeconfig.client_key_pem = generated.certificates.client.key_pem;
  // Written first, because the client configuration below refers to this file by its path.
  if (auto written = tests::support::WriteKubeconfig(paths.kubeconfig, kubeconfig); !written) {
    return Fail(written.error());
  }
  tests::support::ContextOptions context;
  context.name = kContextName;
  context.endpoint = url;
  context.kubeconfig_path = paths.kubeconfig;
  context.namespace_name = namespace_name;
  if (auto written = tests::support::WriteClientConfig(paths.client_config, {context}); !written) {
    return Fail(written.error());
  }
  return paths;
}

// Serves until SIGINT or SIGTERM, which the caller has blocked in every thread.
Result<void> Serve(const Options& o, const sigset_t& stop_signals) {
  // Must stay first: the code below relies on the combinations it rules out, such as
  // --write-configs together with --cert.
  if (auto checked = CheckOptions(o); !checked) return checked;
  DevServerOptions server;
  server.api_group = o.api_group;
  server.port = o.port;
  if (!o.token_file.empty()) {
    auto token = ReadToken(o.token_file);
    if (!token) return Fail(token.error());
    server.token = *token;
  }
  if (!o.data.empty()) {
    auto data = DataFile::Open(o.data);
    if (!data) return Fail(data.error());
    server.data = std::move(*data);
  }

  // Declared outside the branch so that they outlive it: the opened state folder is kept until
  // Serve returns, and the generated credentials are used again after the start.
  std::optional<StateDir> state;
  std::string state_dir;
  std::optional<GeneratedCredentials> generated;
  // CheckOptions has made sure that key and client_ca are empty too when cert is, so nothing the
  // user gave is overwritten here.
  if (o.cert.empty()) {
    std::string wanted = o.state_dir;
    if (wanted.empty()) {
      auto fallback = DefaultStateDir();
      if (!fallback) return Fail(fallback.error());
      wanted = *fallback;
    }
    auto opened = OpenStateDir(wanted);
    if (!opened) return Fail(opened.error());
    state.emplace(std::move(*opened));
    state_dir = state->path;
    auto made = GenerateCredentials(state_dir);
    if (!made) return Fail(made.error());
    generated.emplace(std::move(*made));
    server.cert_file = generated->certificates.server.cert_file;
    server.key_file = generated->certificates.server.key_file;
    // The authority that signs the generated client certificate is also the one clients are
    // checked against, so that certificate is accepted with or without a token file.
    server.client_ca_file = generated->ca_file;
  } else {
    server.cert_file = o.cert;
    server.key_file = o.key;
    server.client_ca_file = o.client_ca;
  }
  // Taken now because server, with the data file inside it, is moved away by the next statement.
  std::string data_path = server.data ? server.data->path() : "";

  auto started = DevServer::Start(std::move(server));
  if (!started) return Fail(started.error());
  std::unique_ptr<DevServer> service = std::move(*started);

  // Collected first and printed in one go, so a failure while writing the configs leaves standard
  // output empty.
  std::string report;
  if (generated) {
    // The server's key was needed only to start; the rest stays in the state folder.
    generated->scratch.reset();
    report += fmt::format("state folder: {} (ca.crt, client.crt, client.key)\n", state_dir);
  }
  // generated holds a value here, since --write-configs is refused with --cert. WriteConfigs takes
  // the certificates as PEM text, so it does not need the scratch files dropped above.
  if (o.write_configs) {
    auto written = WriteConfigs(state_dir, service->url(), *generated, o.namespace_name);
    if (!written) return Fail(written.error());
    report += fmt::format("kubeconfig: {}\nclient configuration: {}\n", written->kubeconfig,
                          written->client_config);
  }
  if (!data_path.empty())
    report += fmt::format("data file: {} ({} objects loaded)\n", data_path, service->loaded());
  // Last, so that a script waiting for this line finds everything above in place.
  report += fmt::format("listening on {}\n", service->url());
  std::fputs(report.c_str(), stdout);
  // Standard output is fully buffered when it goes to a file or pipe. Without the flush a waiting
  // script would not see the report while the service runs.
  std::fflush(stdout);

  int received = 0;
  // sigwait returns 0 when it has taken a signal and an error number otherwise, hence the retry. A
  // stop signal sent during start-up stays pending because it is blocked, and is taken here at
  // once.
  while (sigwait(&stop_signals, &received) != 0) {
  }
  // Stopped explicitly, so that requests in flight are finished before the "stopped" line is
  // printed.
  service.reset();
  fmt::print(stderr, "secret-store-dev: stopped\n");
  return {};
}

}  // namespace
}  // namespace tools::secret_store_dev

// Prepares the signals, binds the flags to options and leaves the rest to Serve, which runs inside
// Execute once the flags are parsed.
int main(int argc, char** argv) {
  using tools::secret_store_dev::Options;
  // Stop signals are taken with sigwait on this thread; block them before any thread starts so
  // that no other thread gets them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // New threads inherit the mask of the thread that creates them, so this one call covers the
  // server's threads too. sigwait also needs the signals blocked.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A client that hangs up mid-answer must not end the service.
  signal(SIGPIPE, SIG_IGN);

  Options options;
  auto root = std::make_shared<platform::cli::Command>(
      "secret-store-dev",
      "A local secret store service for trying the secret plugin without a cluster");
  root->long_help =
      "secret-store-dev serves policies, roles and key-value secrets over HTTPS on 127.0.0.1, the "
      "way\n"
      "the secret plugin reaches them through a cluster. Objects live in memory, or in a JSON "
      "file\n"
      "with --data. Without --cert it makes its own authority, server and client certificates in\n"
      "the state folder at every start; --write-configs also writes a kubeconfig and a client\n"
      "configuration there (use it with: export QEL_CONFIG=<state folder>/config.yaml).\n"
      "Each request is logged on standard error as method, path and status. SIGINT or SIGTERM "
      "stops it.";
  // The tool has no subcommands or positional arguments, so a stray word is an error and not
  // silently ignored.
  root->args = platform::cli::NoArgs;
  root->silence_usage = true;
  platform::cli::FlagSet& flags = root->Flags();
  flags.Int32Var(&options.port, "port", 0, "port on 127.0.0.1; 0 picks a free one");
  flags.StringVar(&options.data, "data", "", "JSON file that keeps the objects across restarts");
  flags.StringVar(&options.state_dir, "state-dir", "",
                  "owner-only folder for the generated certificates and configs "
                  "(default $XDG_STATE_HOME/secret-store-dev or ~/.local/state/secret-store-dev)");
  flags.BoolVar(
      &options.write_configs, "write-configs", false,
      "write kubeconfig.yaml and config.yaml (a client configuration) into the state folder");
  flags.StringVar(&options.namespace_name, "namespace", "team1",
                  "namespace named in the written client configuration");
  flags.StringVar(&options.cert, "cert", "",
                  "server certificate (PEM file) instead of a generated one");
  flags.StringVar(&options.key, "key", "", "key of --cert (PEM file)");
  flags.StringVar(&options.client_ca, "client-ca", "",
                  "accept client certificates issued by this authority (PEM file)");
  flags.StringVar(&options.token_file, "token-file", "",
                  "accept \"Authorization: Bearer <token>\" with the token in this file");
  flags.StringVar(&options.api_group, "api-group",
                  std::string(tests::support::kDefaultServiceGroup),
                  "API group in the request paths");
  sigset_t* signals = &stop_signals;
  // Holds a reference to options and a pointer to stop_signals. Both are locals of main and
  // outlive the Execute call below.
  root->run = [&options, signals](platform::cli::Command&, const std::vector<std::string>&) {
    return tools::secret_store_dev::Serve(options, *signals);
  };
  std::vector<std::string> args(argv + 1, argv + argc);
  // An error returned by Serve becomes exit status 1; a stop by SIGINT or SIGTERM gives 0.
  return root->Execute(args) ? 0 : 1;
}
