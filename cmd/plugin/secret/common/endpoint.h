// The endpoint of a context, checked before anything connects, and the parts of URLs that
// messages name.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace secret {

// The endpoint as requests start with it: trailing "/" characters dropped (a path prefix such as
// "https://host/k8s/clusters/c-1" stays). Refused, naming the endpoint and the context:
//   the endpoint "127.0.0.1:34003" of context "C" has no scheme; write https://127.0.0.1:34003
//   the endpoint "ftp://h" of context "C" has the scheme "ftp"; write https://h
//   the endpoint "https://h/?a=b" of context "C" holds a query or fragment; write https://h/
// The scheme is https or http, in any case.
platform::Result<std::string> CheckEndpoint(std::string_view endpoint,
                                            std::string_view context_name);

// The URL's scheme in lower case ("" when it has none).
std::string SchemeOf(std::string_view url);

// "host:port" of a URL or of a bare "host:port", without user information; the scheme's default
// port when none is given (443 for https, 1080 for socks, else 80).
std::string HostPortOf(std::string_view url);

}  // namespace secret
