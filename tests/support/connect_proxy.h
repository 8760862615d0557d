// A local proxy for tests that only tunnels, as an HTTP proxy (CONNECT) or a SOCKS5 proxy without
// authentication on the same port, and records each tunnel's target and its Proxy-Authorization
// field. Every tunnel leads to one address (the test service), whatever
// its target names, so made-up host names work; it listens on 127.0.0.1 only. Started by Start,
// stopped by the destructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/errors/errors.h"

namespace tests::support {

struct Tunnel {
  // The target as sent ("host:port"): the CONNECT target, or the SOCKS5 request's name or address.
  std::string target;
  std::string proxy_authorization;
};

class ConnectProxy {
 public:
  // `upstream` is "host:port", where every tunnel leads.
  static platform::Result<std::unique_ptr<ConnectProxy>> Start(std::string upstream);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  // "127.0.0.1:<port>", for a socks5:// or socks5h:// URL.
  std::string socks_address() const;
  std::vector<Tunnel> tunnels() const;

  struct State;

 private:
  ConnectProxy() = default;
  std::unique_ptr<State> state_;
};

}  // namespace tests::support
