// One libcurl transfer driven through the multi interface, so the caller gets the head of the
// answer first and pulls the body afterwards. Internal to platform/http.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include <curl/curl.h>

#include "platform/errors/errors.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/tls_alerts.h"

namespace platform::http::internal {

using Clock = std::chrono::steady_clock;

struct ResponseHead {
  int status_code = 0;
  std::string status;
  std::string proto;
  Headers headers;
  bool complete = false;
};

class Transfer final : public BodySource {
 public:
  // Sets the transfer up and sends the request; returns once the head of the answer arrived.
  static Result<std::unique_ptr<Transfer>> Start(const ClientConfig& config,
                                                 const Request& request);

  ~Transfer() override;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  const ResponseHead& head() const { return head_; }
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  Transfer(const ClientConfig& config, const Request& request);
  // libcurl copies every text and blob it is given, so the configuration need not outlive this.
  Result<void> Configure(const ClientConfig& config);
  Result<void> ConfigureProxy(const std::string& configured);
  Result<void> ConfigureTLS(const TLSConfig& tls);
  Result<void> ConfigureSystemTrust();
  Result<void> ConfigureServerName(const std::string& server_name);
  Result<void> ConfigureMethodAndBody();
  Result<void> ConfigureHeaders(const ClientConfig& config);
  Result<void> ConfigureTimeLimits();
  // Drives the transfer until `ready()` holds or the transfer ends. Fails only when the wait
  // itself fails (stalled, or the multi interface broke).
  template <class Ready>
  Result<void> Pump(Ready ready);
  // Fails when, over a whole window of waiting since the connection was made, fewer bytes moved
  // than the minimum rate asks.
  Result<void> CheckRate(Clock::duration waited);
  // Whether the connection (and its TLS handshake) is made, so the connect limit is behind us.
  bool Connected() const;
  std::string OldProtocolText() const;
  // An exception thrown in one of our callbacks cannot cross libcurl's C frames: it is kept and
  // thrown again once libcurl has returned.
  void RethrowPending();
  // Which time limit ended the transfer, and its value.
  std::string TimeoutText() const;
  // The text of a failed transfer.
  std::string Describe(CURLcode code) const;

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow);
  static CURLcode OnTLSContext(CURL* easy, void* context, void* self);
  void HeaderLine(std::string_view line);

  std::chrono::milliseconds connect_timeout_;
  std::size_t min_rate_;
  std::chrono::milliseconds rate_window_;
  std::chrono::milliseconds total_timeout_;
  Clock::time_point started_ = Clock::now();
  std::string method_;
  std::string url_;
  std::string body_out_;
  Headers request_headers_;

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  bool attached_ = false;
  curl_slist* header_list_ = nullptr;
  curl_slist* connect_to_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  ResponseHead head_;
  std::string buffer_;
  std::size_t buffer_offset_ = 0;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  // Bytes moved and time waited in the current rate window.
  std::size_t window_bytes_ = 0;
  Clock::duration window_waited_{};
  curl_off_t last_up_ = 0;
  std::size_t head_bytes_ = 0;
  bool head_too_large_ = false;
  std::exception_ptr pending_;
  // A fatal TLS alert from the server, which says why it refused us better than libcurl's text.
  TLSObservations tls_seen_;
  // Whether a client certificate is configured, so that a refusal can say which case it is.
  bool client_certificate_ = false;
};

}  // namespace platform::http::internal
