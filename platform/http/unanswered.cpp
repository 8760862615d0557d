#include "platform/http/unanswered.h"

#include <curl/curl.h>

#include <string>

namespace platform::http {

Unanswered ClassifyUnanswered(const Error& failure) {
  switch (static_cast<CURLcode>(failure.code())) {
    case CURLE_COULDNT_CONNECT: return Unanswered::kNoConnection;
    case CURLE_COULDNT_RESOLVE_PROXY: return Unanswered::kProxyNotFound;
    case CURLE_GOT_NOTHING: return Unanswered::kEmptyReply;
    case CURLE_SSL_CONNECT_ERROR:
      // OpenSSL's reason when the first bytes back are not a TLS record.
      if (failure.text().find("wrong version number") != std::string::npos)
        return Unanswered::kNotTLS;
      return Unanswered::kOther;
    default: return Unanswered::kOther;
  }
}

}  // namespace platform::http
