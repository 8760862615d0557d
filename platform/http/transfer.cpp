#include "platform/http/transfer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <regex>
#include <utility>

#include <fmt/format.h>

#include "platform/http/proxy.h"
#include "platform/http/tls_alerts.h"
#include "platform/http/trust.h"
#include "platform/sys/environment.h"
#include "platform/text/text.h"

namespace platform::http::internal {
namespace {

std::string FormatDuration(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return fmt::format("{}s", duration.count() / 1000);
  return fmt::format("{}ms", duration.count());
}

// One part of a parsed URL, or "" when it has none.
std::string URLPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string result(value);
  curl_free(value);
  return result;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsSpaceOrTab(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpaceOrTab(s.back())) s.remove_suffix(1);
  return s;
}

// libcurl's process-wide set-up, done on the first request: most commands never make one. Never
// undone, as libcurl and OpenSSL keep process-wide state that must outlive every transfer.
Result<void> InitialiseCurl() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return Fail("cannot initialise the HTTP library (libcurl)");
  return {};
}

curl_blob Blob(const std::string& data) {
  return curl_blob{const_cast<char*>(data.data()), data.size(), CURL_BLOB_COPY};
}

}  // namespace

Transfer::Transfer(const ClientConfig& config, const Request& request)
    : connect_timeout_(config.limits.connect_timeout),
      min_rate_(config.limits.min_rate),
      rate_window_(config.limits.rate_window),
      total_timeout_(config.limits.total_timeout),
      method_(request.method),
      url_(request.url),
      body_out_(request.body),
      request_headers_(request.headers) {}

Transfer::~Transfer() {
  if (attached_) curl_multi_remove_handle(multi_, easy_);
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  curl_slist_free_all(header_list_);
  curl_slist_free_all(connect_to_);
}

Result<std::unique_ptr<Transfer>> Transfer::Start(const ClientConfig& config,
                                                  const Request& request) {
  if (auto initialised = InitialiseCurl(); !initialised) return Fail(initialised.error());
  std::unique_ptr<Transfer> transfer(new Transfer(config, request));
  if (auto configured = transfer->Configure(config); !configured) return Fail(configured.error());
  if (curl_multi_add_handle(transfer->multi_, transfer->easy_) != CURLM_OK) {
    return Fail("cannot start the transfer");
  }
  transfer->attached_ = true;
  auto pumped = transfer->Pump([&] { return transfer->head_.complete; });
  if (!pumped) return Fail(pumped.error());
  if (!transfer->head_.complete) {
    CURLcode code = transfer->finished_ ? transfer->result_ : CURLE_GOT_NOTHING;
    if (code == CURLE_OK) code = CURLE_GOT_NOTHING;
    return Fail(Error(transfer->Describe(code), static_cast<int>(code)));
  }
  return transfer;
}

Result<void> Transfer::Configure(const ClientConfig& config) {
  multi_ = curl_multi_init();
  easy_ = curl_easy_init();
  if (multi_ == nullptr || easy_ == nullptr) return Fail("cannot create an HTTP transfer");
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_PATH_AS_IS, 1L);  // the path goes out exactly as built, doubled slashes included
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  set(CURLOPT_XFERINFODATA, this);
  set(CURLOPT_NOPROGRESS, 0L);
  if (!config.username.empty()) {
    set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    set(CURLOPT_USERNAME, config.username.c_str());
    set(CURLOPT_PASSWORD, config.password.c_str());
  }
  if (!ok) return Fail("cannot configure the HTTP transfer");
  if (auto limits = ConfigureTimeLimits(); !limits) return limits;
  if (auto proxy = ConfigureProxy(config.proxy_url); !proxy) return proxy;
  if (auto tls = ConfigureTLS(config.tls); !tls) return tls;
  if (auto named = ConfigureServerName(config.tls.server_name); !named) return named;
  if (auto method = ConfigureMethodAndBody(); !method) return method;
  return ConfigureHeaders(config);
}

// Whether a proxy is used is decided in one place (proxy.h); libcurl's own lookup would read the
// environment (ALL_PROXY included) and exempt NO_PROXY hosts even from a configured proxy.
Result<void> Transfer::ConfigureProxy(const std::string& configured) {
  std::string proxy = configured;
  if (proxy.empty()) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url_.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
      return Fail(fmt::format("parse {}: malformed URL", text::Quote(RedactURL(url_))));
    }
    std::string host = URLPart(parsed.get(), CURLUPART_HOST);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    auto chosen = ProxyFromEnvironment(URLPart(parsed.get(), CURLUPART_SCHEME), host,
                                       URLPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT),
                                       ProxyEnvironment::FromProcess());
    if (!chosen) return Fail(chosen.error());
    proxy = std::move(*chosen);
  }
  // A SOCKS5 proxy is handed the server's name to resolve: the name is looked up where the proxy
  // is, not here.
  if (text::ToLower(std::string_view(proxy).substr(0, 9)) == "socks5://")
    proxy = "socks5h://" + proxy.substr(9);
  // An empty proxy switches libcurl's environment lookup off; an empty exemption list keeps it
  // from reading NO_PROXY.
  if (curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy_, CURLOPT_NOPROXY, "") != CURLE_OK) {
    return Fail("cannot configure the proxy for the HTTP transfer");
  }
  return {};
}

// Without an authority of its own the server is checked against the system's roots, looked for
// where Linux distributions keep them; as for other OpenSSL programs, SSL_CERT_FILE and
// SSL_CERT_DIR (folders separated by ":") stand in for the system's bundle and folders when set.
// libcurl's own default bundle is not used: a build of it may have none, or one from another
// distribution. Windows keeps its roots in its certificate store, which libcurl reads when asked
// to.
//
// The folders are read here, file by file, rather than left to OpenSSL: its folder lookup finds
// only files named by the hash of a certificate's subject, where a folder of plain .pem files is
// what people keep. Their certificates then join the bundle's in one block of PEM text, which
// takes the place of the bundle file.
Result<void> Transfer::ConfigureSystemTrust() {
  bool ok = true;
#ifdef _WIN32
  ok = curl_easy_setopt(easy_, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)) ==
       CURLE_OK;
  std::string file = sys::GetEnv("SSL_CERT_FILE").value_or("");
  std::string folders = sys::GetEnv("SSL_CERT_DIR").value_or("");
  std::string trusted = folders.empty() ? std::string() : CertificatesInFolders(folders);
  if (!trusted.empty()) {
    // The bundle libcurl would have read: SSL_CERT_FILE, else the one it was built to use.
    std::string bundle_file = file;
    char* built_in = nullptr;
    if (bundle_file.empty() && curl_easy_getinfo(easy_, CURLINFO_CAINFO, &built_in) == CURLE_OK &&
        built_in) {
      bundle_file = built_in;
    }
    if (!bundle_file.empty()) trusted = CertificatesInFile(bundle_file) + trusted;
    curl_blob blob = Blob(trusted);
    ok = ok && curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK &&
         curl_easy_setopt(easy_, CURLOPT_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK;
  } else {
    if (ok && !file.empty()) ok = curl_easy_setopt(easy_, CURLOPT_CAINFO, file.c_str()) == CURLE_OK;
    if (ok && !folders.empty())
      ok = curl_easy_setopt(easy_, CURLOPT_CAPATH, folders.c_str()) == CURLE_OK;
  }
#else
  auto trusted = SystemCertificates(LinuxTrustPlaces());
  if (!trusted) return Fail(trusted.error());
  curl_blob blob = Blob(*trusted);
  ok = curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK &&
       curl_easy_setopt(easy_, CURLOPT_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK;
#endif
  if (!ok) return Fail("cannot configure the system's certificate authorities");
  return {};
}

Result<void> Transfer::ConfigureTLS(const TLSConfig& tls) {
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  // Also without verification: a bearer token must not travel over an outdated protocol.
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  client_certificate_ = !tls.cert_data.empty() || !tls.cert_file.empty();
  if (tls.insecure) {
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
  }
  if (!tls.ca_data.empty() || !tls.ca_file.empty()) {
    // Only the configured authorities are trusted: the system's directory must not add others.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (!tls.ca_data.empty()) {
      curl_blob blob = Blob(tls.ca_data);
      set(CURLOPT_CAINFO_BLOB, &blob);
    } else {
      set(CURLOPT_CAINFO, tls.ca_file.c_str());
    }
  }
  if (tls.ca_data.empty() && tls.ca_file.empty() && !tls.insecure) {
    if (auto trust = ConfigureSystemTrust(); !trust) return trust;
  }
  if (!tls.cert_data.empty()) {
    curl_blob blob = Blob(tls.cert_data);
    set(CURLOPT_SSLCERT_BLOB, &blob);
  } else if (!tls.cert_file.empty()) {
    set(CURLOPT_SSLCERT, tls.cert_file.c_str());
  }
  if (!tls.cert_data.empty() || !tls.cert_file.empty()) set(CURLOPT_SSLCERTTYPE, "PEM");
  if (!tls.key_data.empty()) {
    curl_blob blob = Blob(tls.key_data);
    set(CURLOPT_SSLKEY_BLOB, &blob);
  } else if (!tls.key_file.empty()) {
    set(CURLOPT_SSLKEY, tls.key_file.c_str());
  }
  if (!tls.key_data.empty() || !tls.key_file.empty()) set(CURLOPT_SSLKEYTYPE, "PEM");
  if (CanWatchTLSAlerts()) {
    set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnTLSContext);
    set(CURLOPT_SSL_CTX_DATA, this);
  }
  if (!ok) return Fail("cannot configure TLS for the HTTP transfer");
  return {};
}

// libcurl checks the certificate against the URL's host only, so a different name is checked by
// addressing that name and connecting to the real host underneath; the Host field keeps the
// original authority.
Result<void> Transfer::ConfigureServerName(const std::string& server_name) {
  if (server_name.empty()) return {};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, url_.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return Fail(fmt::format("parse {}: malformed URL", text::Quote(RedactURL(url_))));
  }
  std::string host = URLPart(parsed.get(), CURLUPART_HOST);
  if (text::ToLower(host) == text::ToLower(server_name)) return {};
  std::string explicit_port = URLPart(parsed.get(), CURLUPART_PORT);
  std::string port = URLPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (curl_url_set(parsed.get(), CURLUPART_HOST, server_name.c_str(), 0) != CURLUE_OK) {
    return Fail(fmt::format("invalid TLS server name {}", text::Quote(server_name)));
  }
  url_ = URLPart(parsed.get(), CURLUPART_URL);
  std::string route = fmt::format("{}:{}:{}:{}", server_name, port, host, port);
  connect_to_ = curl_slist_append(nullptr, route.c_str());
  if (connect_to_ == nullptr || curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connect_to_) != CURLE_OK) {
    return Fail("cannot configure the TLS server name");
  }
  if (FindHeader(request_headers_, "Host") == nullptr) {
    request_headers_.push_back({"Host", explicit_port.empty() ? host : host + ":" + explicit_port});
  }
  return {};
}

Result<void> Transfer::ConfigureMethodAndBody() {
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  bool sends_length = method_ == "POST" || method_ == "PUT" || method_ == "PATCH";
  if (method_ == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (!body_out_.empty() || sends_length) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_out_.size()));
    set(CURLOPT_POSTFIELDS, body_out_.data());
    if (method_ != "POST") set(CURLOPT_CUSTOMREQUEST, method_.c_str());
  } else {
    set(CURLOPT_HTTPGET, 1L);
    if (method_ != "GET") set(CURLOPT_CUSTOMREQUEST, method_.c_str());
  }
  if (!ok) return Fail("cannot configure the HTTP method");
  return {};
}

Result<void> Transfer::ConfigureHeaders(const ClientConfig& config) {
  std::vector<std::string> lines;
  for (const Header& header : request_headers_) {
    // "Name;" is libcurl's way to send a field with an empty value.
    lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (!config.bearer_token.empty() && FindHeader(request_headers_, "Authorization") == nullptr) {
    lines.push_back("Authorization: Bearer " + config.bearer_token);
  }
  for (const Header& header : config.headers) {
    if (FindHeader(request_headers_, header.name) != nullptr) continue;
    lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // No waiting for "100 Continue" before a large body, and no form type slipped in by libcurl.
  lines.push_back("Expect:");
  if (FindHeader(request_headers_, "Content-Type") == nullptr) lines.push_back("Content-Type:");
  for (const std::string& line : lines) {
    curl_slist* extended = curl_slist_append(header_list_, line.c_str());
    if (extended == nullptr) return Fail("out of memory");
    header_list_ = extended;
  }
  if (curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_) != CURLE_OK) {
    return Fail("cannot configure the HTTP header fields");
  }
  return {};
}

// libcurl's connect limit covers name resolution, the connection and the TLS handshake; the rate
// is watched in Pump, because only the time somebody waits on the transfer may count.
Result<void> Transfer::ConfigureTimeLimits() {
  bool ok = true;
  auto set = [&](CURLoption option, long value) {
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  if (connect_timeout_.count() > 0)
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_.count()));
  if (total_timeout_.count() > 0)
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout_.count()));
  if (!ok) return Fail("cannot configure the time limits of the HTTP transfer");
  return {};
}

template <class Ready>
Result<void> Transfer::Pump(Ready ready) {
  Clock::time_point last = Clock::now();
  while (!ready() && !finished_) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi_, &running);
    RethrowPending();
    if (code != CURLM_OK)
      return Fail(fmt::format("HTTP transfer failed: {}", curl_multi_strerror(code)));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
    if (finished_) break;
    // Checked whether or not this round brought data: a trickle brings some every round.
    Clock::time_point now = Clock::now();
    if (auto rate = CheckRate(now - last); !rate) return rate;
    last = now;
    if (ready()) break;
    long wait_ms = 1000;
    if (rate_window_.count() > 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(rate_window_ - window_waited_);
      wait_ms = std::min<long>(wait_ms, static_cast<long>(left.count()));
    }
    code =
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<long>(wait_ms, 1)), nullptr);
    if (code != CURLM_OK)
      return Fail(fmt::format("HTTP transfer failed: {}", curl_multi_strerror(code)));
  }
  return {};
}

// The window restarts each time it fills, so a transfer that keeps the rate runs as long as it
// needs, and one that trickles or stalls ends within a window.
Result<void> Transfer::CheckRate(Clock::duration waited) {
  if (rate_window_.count() <= 0 || !Connected()) return {};
  window_waited_ += waited;
  if (window_waited_ < rate_window_) return {};
  const auto required = static_cast<std::size_t>(
      static_cast<double>(min_rate_) * static_cast<double>(rate_window_.count()) / 1000.0);
  if (window_bytes_ < required) {
    return Fail(fmt::format("timed out: less than {} bytes/s over {}", min_rate_,
                            FormatDuration(rate_window_)));
  }
  window_waited_ = {};
  window_bytes_ = 0;
  return {};
}

bool Transfer::Connected() const {
  curl_off_t connected_at = 0;
  curl_off_t handshaken_at = 0;
  curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connected_at);
  if (connected_at <= 0) return false;
  if (!url_.starts_with("https:")) return true;
  curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &handshaken_at);
  return handshaken_at > 0;
}

void Transfer::RethrowPending() {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
}

Result<std::size_t> Transfer::Read(std::span<char> buffer) {
  if (buffer_offset_ == buffer_.size() && !finished_) {
    buffer_.clear();
    buffer_offset_ = 0;
    if (auto pumped = Pump([&] { return buffer_offset_ < buffer_.size(); }); !pumped) {
      return Fail(Error("reading response body", pumped.error()));
    }
  }
  if (buffer_offset_ < buffer_.size()) {
    std::size_t n = std::min(buffer.size(), buffer_.size() - buffer_offset_);
    std::memcpy(buffer.data(), buffer_.data() + buffer_offset_, n);
    buffer_offset_ += n;
    return n;
  }
  if (result_ != CURLE_OK) {
    return Fail(
        Error("reading response body", Error(Describe(result_), static_cast<int>(result_))));
  }
  return 0;
}

std::string Transfer::Describe(CURLcode code) const {
  if (tls_seen_.alert == "protocol version" ||
      !OutdatedProtocolName(tls_seen_.server_hello_version).empty()) {
    return OldProtocolText();
  }
  if (tls_seen_.certificate_requested && !tls_seen_.alert.empty()) {
    if (client_certificate_) {
      return fmt::format("the server rejected the client certificate (TLS alert {})",
                         text::Quote(tls_seen_.alert));
    }
    return fmt::format(
        "the server requires a client certificate, and none is configured (TLS alert {})",
        text::Quote(tls_seen_.alert));
  }
  if (!tls_seen_.alert.empty()) {
    return fmt::format("the server ended the TLS session with alert {}",
                       text::Quote(tls_seen_.alert));
  }
  std::string detail =
      error_buffer_[0] != '\0' ? std::string(error_buffer_) : curl_easy_strerror(code);
  if (detail.starts_with("getpeername()")) {
    // libcurl keeps only its first message, and this one is a side effect of a connection the
    // server had already dropped; the failure itself says more.
    long os_error = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_error);
    detail = curl_easy_strerror(code);
    if (os_error != 0) detail += ": " + errors::FromErrno(static_cast<int>(os_error)).text();
  }
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  // libcurl reports a header line longer than it will hold as running out of memory.
  if (head_too_large_ || (code == CURLE_OUT_OF_MEMORY && !head_.complete)) {
    detail = fmt::format("the answer's header is larger than {} KiB", MaxHeadBytes / 1024);
  } else if (!head_.complete &&
             (code == CURLE_BAD_FUNCTION_ARGUMENT || code == CURLE_WEIRD_SERVER_REPLY)) {
    // libcurl's words for a head it cannot read (a folded first field, say) name no cause.
    detail = "the answer's header is malformed";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    detail = TimeoutText();
  } else {
    // Elapsed times make otherwise identical failures read differently from run to run.
    static const std::regex elapsed(" after [0-9]+ (ms|milliseconds)");
    detail = std::regex_replace(detail, elapsed, "");
  }
  // Under TLS 1.3 a server that insists on a certificate may drop the connection before its
  // alert can be read; that it asked for one is then the best explanation there is.
  bool dropped = code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
                 code == CURLE_SSL_CONNECT_ERROR || code == CURLE_GOT_NOTHING;
  if (tls_seen_.certificate_requested && !client_certificate_ && dropped) {
    return fmt::format(
        "the server asked for a client certificate, and none is configured; then: {}", detail);
  }
  return detail;
}

// libcurl applies two limits only: the connect limit, which ends before the connection is made,
// and a total limit. (libcurl records no time for the TCP connection until the TLS handshake is
// done too, so one limit covers both, and its message names both.)
std::string Transfer::TimeoutText() const {
  if (total_timeout_.count() > 0 && (Connected() || Clock::now() - started_ >= total_timeout_)) {
    return fmt::format("timed out: not completed within {}", FormatDuration(total_timeout_));
  }
  if (url_.starts_with("https:")) {
    return fmt::format("timed out: connection and TLS handshake not completed within {}",
                       FormatDuration(connect_timeout_));
  }
  return fmt::format("timed out: no connection within {}", FormatDuration(connect_timeout_));
}

// TLS 1.2 is the least a server must speak: older versions are refused in the handshake, before
// any credential is sent. The server's version is named only when its hello showed it.
std::string Transfer::OldProtocolText() const {
  std::string offered = OutdatedProtocolName(tls_seen_.server_hello_version);
  if (!offered.empty())
    return fmt::format("the server does not offer TLS 1.2 or newer (it answered with {})", offered);
  return fmt::format("the server does not offer TLS 1.2 or newer (TLS alert {})",
                     text::Quote(tls_seen_.alert));
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t bytes = size * count;
  transfer->window_bytes_ += bytes;
  if (!transfer->head_.complete) {
    transfer->head_bytes_ += bytes;
    if (transfer->head_bytes_ > MaxHeadBytes) {
      transfer->head_too_large_ = true;
      return 0;  // ends the transfer
    }
  }
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    transfer->HeaderLine(line);
  } catch (...) {
    transfer->pending_ = std::current_exception();
    return 0;
  }
  return bytes;
}

void Transfer::HeaderLine(std::string_view line) {
  if (head_.complete) return;  // trailer fields after a chunked body
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer before it is forgotten.
    std::size_t space = line.find(' ');
    std::string_view proto = line.substr(0, space);
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    std::string_view code_text = rest.substr(0, std::min<std::size_t>(rest.size(), 3));
    int code = 0;
    for (char c : code_text) code = code * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    head_ = ResponseHead{};
    head_.status_code = code;
    if (proto == "HTTP/2" || proto == "HTTP/3") {
      head_.proto = std::string(proto) + ".0";
      std::string_view phrase = StandardReasonPhrase(code);
      head_.status = phrase.empty() ? std::to_string(code) : fmt::format("{} {}", code, phrase);
    } else {
      head_.proto = std::string(proto);
      head_.status = std::string(rest);
    }
    return;
  }
  if (line.empty()) {
    // The blank line ends the head; a 1xx answer is followed by the real one.
    if (head_.status_code >= 200 || head_.status_code == 101) head_.complete = true;
    return;
  }
  if (IsSpaceOrTab(line.front())) {
    if (!head_.headers.empty()) {
      head_.headers.back().value += " ";
      head_.headers.back().value += TrimBlanks(line);
    }
    return;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  head_.headers.push_back(
      {std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1)))});
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  try {
    transfer->buffer_.append(data, size * count);
  } catch (...) {
    transfer->pending_ = std::current_exception();
    return 0;
  }
  transfer->window_bytes_ += size * count;
  return size * count;
}

// Sent bytes count towards the rate as well: a server that stops reading a large request stalls.
int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(self);
  if (ulnow > transfer->last_up_) {
    transfer->window_bytes_ += static_cast<std::size_t>(ulnow - transfer->last_up_);
    transfer->last_up_ = ulnow;
  }
  return 0;
}

CURLcode Transfer::OnTLSContext(CURL*, void* context, void* self) {
  WatchTLSAlerts(context, &static_cast<Transfer*>(self)->tls_seen_);
  return CURLE_OK;
}

}  // namespace platform::http::internal
