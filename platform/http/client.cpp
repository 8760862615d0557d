/*
 * Validates a client's configuration once, then turns requests into responses. New runs the checks
 * and returns the first failure; its private constructor call is reached when they all pass. Do
 * checks the request, starts a transfer, copies the head into a Response and hands the transfer to
 * the body, which reads the rest later.
 */
#include "platform/http/client.h"

#include <cstdlib>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "platform/http/transfer.h"
#include "platform/text/text.h"

namespace platform::http {
namespace {

bool HoldsPEM(const std::string& data) { return data.find("-----BEGIN ") != std::string::npos; }

// Empty fields count as unset. PEM text is searched for a block marker, while file paths are not
// opened here, so a wrong path is not noticed at this stage.
Result<void> CheckTLS(const TLSConfig& tls) {
  if (!tls.ca_data.empty() && !HoldsPEM(tls.ca_data)) {
    return Fail("certificate authority data holds no PEM block");
  }
  if (!tls.cert_data.empty() && !HoldsPEM(tls.cert_data)) {
    return Fail("client certificate data holds no PEM block");
  }
  if (!tls.key_data.empty() && !HoldsPEM(tls.key_data))
    return Fail("client key data holds no PEM block");
  bool has_cert = !tls.cert_data.empty() || !tls.cert_file.empty();
  bool has_key = !tls.key_data.empty() || !tls.key_file.empty();
  if (has_cert && !has_key) return Fail("a client certificate needs its key");
  if (has_key && !has_cert) return Fail("a client key needs its certificate");
  return {};
}

}  // namespace

Result<Client> Client::New(ClientConfig config) {
  if (auto tls = CheckTLS(config.tls); !tls) return Fail(tls.error());
  if (auto headers = CheckHeaders(config.headers); !headers) return Fail(headers.error());
  if (!config.bearer_token.empty() && !config.username.empty()) {
    return Fail("a bearer token and basic authentication cannot both be set");
  }
  if (!config.proxy_url.empty()) {
    // The proxy URL may carry a password, so it is never repeated in the message.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    // A null handle is reported as out of memory. The flag accepts schemes that this libcurl does
    // not support, so parsing alone decides.
    CURLUcode code = !parsed ? CURLUE_OUT_OF_MEMORY
                             : curl_url_set(parsed.get(), CURLUPART_URL, config.proxy_url.c_str(),
                                            CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK)
      return Fail(fmt::format("invalid proxy URL: {}", curl_url_strerror(code)));
  }
  return Client(std::move(config));
}

Result<Response> Client::Do(const Request& request) const {
  if (auto checked = CheckRequest(request); !checked) return Fail(checked.error());
  auto transfer = internal::Transfer::Start(config_, request);
  // Transfer failures gain a prefix such as GET "<url>", with the URL passed through RedactURL
  // first. Failures of CheckRequest above are returned without it.
  if (!transfer) {
    return Fail(Error(fmt::format("{} {}", request.method, text::Quote(RedactURL(request.url))),
                      transfer.error()));
  }
  const internal::ResponseHead& head = (*transfer)->head();
  Response response;
  response.status_code = head.status_code;
  response.status = head.status;
  response.proto = head.proto;
  response.headers = head.headers;
  // The value counts only if the whole field is a non-negative decimal: "10" gives 10, while "",
  // "10x" and "-1" leave content_length at its default.
  if (const std::string* length = FindHeader(head.headers, "Content-Length")) {
    char* end = nullptr;
    long long value = std::strtoll(length->c_str(), &end, 10);
    if (end != length->c_str() && *end == '\0' && value >= 0) response.content_length = value;
  }
  response.request_method = request.method;
  response.request_url = RedactURL(request.url);
  // This comes last because ownership of the transfer moves to the body, after the head has been
  // copied out.
  response.body = Body(std::move(*transfer));
  return response;
}

}  // namespace platform::http
