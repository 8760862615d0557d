#include "tests/support/https_server.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace tests::support {

struct HTTPSServer::State {
  HTTPSServerOptions options;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
};

namespace {

bool SetUpTLS(const HTTPSServerOptions& options, SSL_CTX& context) {
  if (SSL_CTX_use_certificate_chain_file(&context, options.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(&context, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(&context) != 1) {
    return false;
  }
  SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
  if (!options.client_ca_file.empty()) {
    if (SSL_CTX_load_verify_locations(&context, options.client_ca_file.c_str(), nullptr) != 1)
      return false;
    SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(options.client_ca_file.c_str()));
    // Unless required, a certificate is checked when given: a bearer token may authenticate
    // instead.
    SSL_CTX_set_verify(&context,
                       options.require_client_certificate
                           ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
                           : SSL_VERIFY_PEER,
                       nullptr);
  }
  return true;
}

}  // namespace

bool HasCredential(const httplib::Request& request, const std::string& client_ca_file,
                   const std::string& token) {
  // A certificate that was presented has passed verification in the handshake already.
  if (!client_ca_file.empty() && request.ssl != nullptr &&
      SSL_get0_peer_certificate(request.ssl) != nullptr &&
      SSL_get_verify_result(request.ssl) == X509_V_OK) {
    return true;
  }
  if (token.empty() || !request.has_header("Authorization")) return false;
  const std::string given = request.get_header_value("Authorization");
  const std::string wanted = "Bearer " + token;
  return given.size() == wanted.size() &&
         CRYPTO_memcmp(given.data(), wanted.data(), given.size()) == 0;
}

void SendAnswer(httplib::Response& response, StoreAnswer answer) {
  response.status = answer.status;
  response.set_content(std::move(answer.body), answer.content_type.c_str());
}

platform::Result<std::unique_ptr<HTTPSServer>> HTTPSServer::Start(HTTPSServerOptions options,
                                                                  HTTPSHandler handler,
                                                                  HTTPSLogger logger) {
  std::unique_ptr<HTTPSServer> server(new HTTPSServer());
  server->state_ = std::make_unique<State>();
  State& state = *server->state_;
  state.options = std::move(options);
  const HTTPSServerOptions& opts = state.options;
  state.server = std::make_unique<httplib::SSLServer>(
      [&opts](SSL_CTX& context) { return SetUpTLS(opts, context); });
  if (!state.server->is_valid()) {
    return platform::Fail(fmt::format(
        "cannot use the certificate {} with the key {}{}", opts.cert_file, opts.key_file,
        opts.client_ca_file.empty() ? "" : " and the client authority " + opts.client_ca_file));
  }
  // Idle connections are dropped soon, so that stopping does not wait for them.
  state.server->set_keep_alive_timeout(1);
  // As API servers do: with Nagle's algorithm the body waits for the client's delayed ACK of the
  // head (40 ms), which would swamp every one-request figure.
  state.server->set_tcp_nodelay(true);
#ifndef _WIN32
  // The library's default adds SO_REUSEPORT, which would let a second server share a fixed port
  // and split the requests with it; a port in use must be an error instead.
  state.server->set_socket_options([](socket_t socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
#endif
  state.server->Get(".*", handler);
  state.server->Post(".*", handler);
  state.server->Put(".*", handler);
  state.server->Patch(".*", handler);
  state.server->Delete(".*", handler);
  if (logger) state.server->set_logger(std::move(logger));

  if (opts.port == 0) {
    state.port = state.server->bind_to_any_port("127.0.0.1");
  } else if (state.server->bind_to_port("127.0.0.1", opts.port)) {
    state.port = opts.port;
  }
  if (state.port <= 0) {
    return platform::Fail(opts.port == 0
                              ? std::string("cannot listen on 127.0.0.1")
                              : fmt::format("cannot listen on 127.0.0.1:{} (in use?)", opts.port));
  }
  state.thread = std::thread([&state] { state.server->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  for (int i = 0; i < 5000 && !state.server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return server;
}

HTTPSServer::~HTTPSServer() {
  if (!state_) return;
  if (state_->server) state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int HTTPSServer::port() const { return state_->port; }

std::string HTTPSServer::url() const { return fmt::format("https://127.0.0.1:{}", state_->port); }

}  // namespace tests::support
