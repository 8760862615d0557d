// Why a request got no answer, in the few cases a user can act on: the failure of Client::Do, read
// as the place where things went wrong.
#pragma once

#include "platform/errors/errors.h"

namespace platform::http {

enum class Unanswered {
  kOther,
  // Nothing accepted the connection (the server, or the proxy when one is used).
  kNoConnection,
  // The proxy's name does not resolve.
  kProxyNotFound,
  // A TLS handshake was answered by something that does not speak TLS (a plain HTTP server).
  kNotTLS,
  // The server closed the connection without an HTTP answer (an HTTPS server asked in plain HTTP).
  kEmptyReply,
};

Unanswered ClassifyUnanswered(const Error& failure);

}  // namespace platform::http
