/*
 * Tests the client over real sockets on the loopback interface. RawServer sends hand-written bytes
 * from its own thread, for status lines, broken bodies and pauses; the TLSClient fixture starts a
 * service with generated certificates, for trust, authentication and stored objects. Most tests
 * follow one path: NewClient validates a configuration, Do returns at the head, and the body is
 * read afterwards. Values shared with a server thread are ordered by the exchange itself, so a
 * test reads them after the answer has arrived.
 */
#include "platform/http/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "tests/common/files.h"
#include "tests/common/scoped_env.h"
#include "tests/support/certs.h"
#include "tests/support/service.h"

namespace platform::http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tests::support::Certificates;
using tests::support::SecretStoreService;
using tests::support::ServiceOptions;

// A listening socket on 127.0.0.1 with a free port; closed on destruction.
class Listener {
 public:
  // The zeroed address asks for port 0, which lets the kernel choose a free port. getsockname then
  // writes the chosen port back into the address, so port_ is read after that call.
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // ASSERT macros return from the function and so cannot be used in a constructor; this
      // records the failure and carries on.
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { Close(); }
  // On Linux, shutdown wakes a thread blocked in accept, which close alone would not do. Setting
  // fd_ to -1 makes a second call do nothing, as happens when RawServer closes the listener before
  // its destructor runs.
  void Close() {
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    fd_ = -1;
  }
  int fd() const { return fd_; }
  int port() const { return port_; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Answers each connection with bytes the test writes itself, so status lines, broken bodies and
// pauses are exactly as the test wants them.
class RawServer {
 public:
  using Handler = std::function<void(int connection, const std::string& request_head)>;
  // The thread starts in the constructor body, when listener_ and handler_ are already built. It
  // serves one connection at a time and ends when accept fails.
  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    thread_ = std::thread([this] {
      for (;;) {
        int connection = accept(listener_.fd(), nullptr, nullptr);
        if (connection < 0) return;
        // Reading byte by byte stops exactly after the blank line that ends the head, or when the
        // client hangs up. Bytes of a request body stay unread.
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n") && read(connection, &c, 1) == 1) head += c;
        // The handler runs on the server thread, and the connection closes as soon as it returns.
        // A handler that wants the connection kept open has to block.
        handler_(connection, head);
        close(connection);
      }
    });
  }
  // The listener closes first so that accept fails and the loop ends; joining first would wait
  // forever. A handler still running is waited for.
  ~RawServer() {
    listener_.Close();
    thread_.join();
  }
  std::string url(std::string_view path = "/") const { return listener_.url(path); }

  // write may take only part of the bytes, so the rest is offered again. An error ends the loop
  // silently and leaves the client side of the test to notice.
  static void Write(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(connection, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  Listener listener_;
  Handler handler_;
  std::thread thread_;
};

// For configurations that should be accepted; tests of refused ones call Client::New themselves to
// look at the error.
Client NewClient(ClientConfig config = {}) {
  auto client = Client::New(std::move(config));
  EXPECT_TRUE(client) << client.error().text();
  return std::move(*client);
}

// value() throws if NewRequest refuses the URL, so tests with bad URLs build their Request by
// hand.
Request Get(const std::string& url) { return NewRequest("GET", url).value(); }

TEST(Client, ReturnsAtTheHeadAndStreamsTheBody) {
  // Fulfilled once Do has returned. The handler waits for it before sending the second half of the
  // body, so a client that waited for the whole body would run into the 20 second limit and leave
  // released_in_time false.
  std::promise<void> head_read;
  std::atomic<bool> released_in_time{false};
  RawServer server([&](int connection, const std::string&) {
    RawServer::Write(
        connection,
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Multi: a\r\nX-Multi: b\r\n\r\nfirst");
    // The rest of the body only goes out once the client has its response in hand.
    released_in_time =
        head_read.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    RawServer::Write(connection, "-last");
  });
  auto response = NewClient().Do(Get(server.url("/stream")));
  ASSERT_TRUE(response) << response.error().text();
  head_read.set_value();
  EXPECT_EQ(response->status_code, 200);
  EXPECT_EQ(response->status, "200 OK");
  EXPECT_EQ(response->proto, "HTTP/1.1");
  EXPECT_EQ(response->content_length, 10);
  // Content-Length and two X-Multi fields make three: repeated names stay separate and in the
  // order sent, so index 2 holds "b".
  ASSERT_EQ(response->headers.size(), 3u);
  EXPECT_EQ(response->headers[2].name, "X-Multi");
  EXPECT_EQ(response->headers[2].value, "b");
  auto body = response->body.ReadAll(1024);
  ASSERT_TRUE(body) << body.error().text();
  // "first" and "-last" are 5 bytes each, which matches the announced length of 10.
  EXPECT_EQ(*body, "first-last");
  // The handler stores this flag before it writes "-last", so having read the full body means the
  // flag is set.
  EXPECT_TRUE(released_in_time);
  // Closing twice checks that a second Close is harmless.
  response->body.Close();
  response->body.Close();
}

TEST(Client, KeepsTheStatusLineAsSent) {
  struct Case {
    std::string head;
    int code;
    std::string status;
    std::string proto;
  };
  // The third case sends an interim 100 answer, which must be skipped in favour of the 409 that
  // follows. The last one has no reason phrase, so its status is just "200".
  const std::vector<Case> cases = {
      {"HTTP/1.1 299 Fine By Me\r\n", 299, "299 Fine By Me", "HTTP/1.1"},
      {"HTTP/1.0 404 not here\r\n", 404, "404 not here", "HTTP/1.0"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 409 Conflict\r\n", 409, "409 Conflict", "HTTP/1.1"},
      {"HTTP/1.1 200\r\n", 200, "200", "HTTP/1.1"},
  };
  for (const Case& c : cases) {
    RawServer server([&](int connection, const std::string&) {
      // Each head in the table stops after its status line; this adds one field and the closing
      // blank line. The count of 1 below also shows that nothing from the interim answer is kept.
      RawServer::Write(connection, c.head + "Content-Length: 0\r\n\r\n");
    });
    auto response = NewClient().Do(Get(server.url()));
    ASSERT_TRUE(response) << c.head << response.error().text();
    EXPECT_EQ(response->status_code, c.code);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->proto, c.proto);
    EXPECT_EQ(response->headers.size(), 1u) << c.head;
  }
}

TEST(Client, SendsMethodBodyAndFieldsAsGiven) {
  std::string seen;
  RawServer server([&](int connection, const std::string& head) {
    // Stored before the answer is sent, so it is complete by the time Do returns.
    seen = head;
    RawServer::Write(connection, "HTTP/1.1 204 No Content\r\n\r\n");
  });
  Client client = NewClient();
  // The double slash and the escaped %2F must reach the server unchanged; normalising or decoding
  // the path would name another resource.
  auto request = NewRequest("DELETE", server.url("/a//b%2Fc"));
  request->SetHeader("Content-Type", "application/json");
  auto response = client.Do(*request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_THAT(seen, HasSubstr("DELETE /a//b%2Fc HTTP/1.1\r\n"));
  EXPECT_THAT(seen, HasSubstr("Content-Type: application/json\r\n"));
  // A request without a body must not announce a length, nor ask for an interim answer with
  // Expect.
  EXPECT_THAT(seen, Not(HasSubstr("Content-Length")));
  EXPECT_THAT(seen, Not(HasSubstr("Expect")));
}

TEST(Client, AReadFailureComesFromTheBodyNotTheCall) {
  RawServer server([](int connection, const std::string&) {
    // Announces 100 bytes but sends 5 and closes, so 95 remain. The head is complete, so Do
    // succeeds and the error appears in ReadAll.
    RawServer::Write(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
  });
  auto response = NewClient().Do(Get(server.url()));
  ASSERT_TRUE(response) << response.error().text();
  auto body = response->body.ReadAll(1024);
  ASSERT_FALSE(body);
  EXPECT_THAT(body.error().text(), HasSubstr("reading response body: "));
  EXPECT_THAT(body.error().text(), HasSubstr("95 bytes remaining"));
}

TEST(Client, TransportFailuresAreErrors) {
  int closed_port = Listener().port();  // nobody listens there once the listener is gone
  Listener silent;                      // accepts connections (in the kernel) but never answers
  struct Case {
    std::string name;
    std::string url;
    ClientConfig config;
    std::string error;
  };
  ClientConfig quick;
  // Shortens the default window of 60 seconds so the stalled case ends quickly. The expected
  // message carries the same 300ms.
  quick.limits.rate_window = std::chrono::milliseconds(300);
  const std::vector<Case> cases = {
      {"refused",
       "http://127.0.0.1:" + std::to_string(closed_port) + "/x",
       {},
       "GET \"http://127.0.0.1:" + std::to_string(closed_port) +
           "/x\": Failed to connect to 127.0.0.1 port " + std::to_string(closed_port)},
      {"unresolved",
       "http://nothere.invalid/x",
       {},
       "GET \"http://nothere.invalid/x\": Could not resolve host: nothere.invalid"},
      {"stalled", silent.url("/x"), quick,
       "GET \"" + silent.url("/x") + "\": timed out: less than 1024 bytes/s over 300ms"},
      {"bad URL", "http//missing-colon", {}, "parse \"http//missing-colon\": "},
  };
  for (const Case& c : cases) {
    // Built directly rather than through Get, so the malformed URL reaches the check inside Do.
    Request request{"GET", c.url, "", {}};
    auto response = NewClient(c.config).Do(request);
    ASSERT_FALSE(response) << c.name;
    // Compares the start alone, since what follows can be wording from libcurl.
    EXPECT_TRUE(response.error().text().starts_with(c.error))
        << c.name << ": " << response.error().text();
    // libcurl ends its connect failures with an elapsed time such as "after 0 ms", which differs
    // between runs and must not show in the message.
    EXPECT_THAT(response.error().text(), Not(HasSubstr(" ms"))) << c.name;
  }
  // The method is checked before a transfer starts, so the silent listener causes no wait and the
  // message has no method and URL prefix.
  Request bad_method{"BAD METHOD", silent.url(), "", {}};
  EXPECT_EQ(NewClient().Do(bad_method).error().text(), "invalid method \"BAD METHOD\"");
}

TEST(Client, RejectsInconsistentConfiguration) {
  struct Case {
    std::string name;
    ClientConfig config;
    std::string error;
  };
  std::vector<Case> cases(5);
  cases[0] = {"cert without key", {}, "a client certificate needs its key"};
  // The opening marker is enough to pass the PEM check, so this case gets as far as the check for
  // a matching key.
  cases[0].config.tls.cert_data = "-----BEGIN CERTIFICATE-----\n";
  cases[1] = {"key without cert", {}, "a client key needs its certificate"};
  // The file need not exist, because New tests whether a path is set and does not open it.
  cases[1].config.tls.key_file = "/some/key";
  cases[2] = {"not PEM", {}, "certificate authority data holds no PEM block"};
  cases[2].config.tls.ca_data = "not pem";
  cases[3] = {"two credentials", {}, "a bearer token and basic authentication cannot both be set"};
  cases[3].config.bearer_token = "t0ken";
  cases[3].config.username = "user";
  cases[4] = {"proxy", {}, "invalid proxy URL: "};
  // The unclosed bracket makes the host unparsable. The password "pw" is there so the loop below
  // can check that it does not leak into the error.
  cases[4].config.proxy_url = "http://user:pw@[bad";
  for (const Case& c : cases) {
    auto client = Client::New(c.config);
    ASSERT_FALSE(client) << c.name;
    EXPECT_TRUE(client.error().text().starts_with(c.error))
        << c.name << ": " << client.error().text();
    EXPECT_THAT(client.error().text(), Not(HasSubstr("pw")));
    EXPECT_THAT(client.error().text(), Not(HasSubstr("t0ken")));
  }
}

// Certificates are generated once for the whole suite and shared through static members, while
// each test starts its own service.
class TLSClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tests::common::TempDir();
    auto certs = tests::support::GenerateCertificates(dir_->path());
    // On failure this returns with certs_ still null, which TearDownTestSuite can delete without
    // harm.
    ASSERT_TRUE(certs) << certs.error().text();
    certs_ = new Certificates(std::move(*certs));
  }
  static void TearDownTestSuite() {
    // The certificate files lie in the directory, so the directory goes last.
    delete certs_;
    delete dir_;
  }

  // The service gets both a client authority and a bearer token, so either kind of credential can
  // be tried against it. The flag swaps in the expired server certificate and changes nothing
  // else.
  std::unique_ptr<SecretStoreService> StartService(bool expired = false) {
    ServiceOptions options;
    const auto& identity = expired ? certs_->expired_server : certs_->server;
    options.cert_file = identity.cert_file;
    options.key_file = identity.key_file;
    options.client_ca_file = certs_->ca.cert_file;
    options.bearer_token = "s3cr3t-token";
    auto service = SecretStoreService::Start(options);
    EXPECT_TRUE(service) << service.error().text();
    return std::move(*service);
  }

  // Trusts the test authority but carries no credentials: enough to complete the handshake, yet
  // answered with 401 until a test adds a certificate or token.
  static ClientConfig Trusting() {
    ClientConfig config;
    config.tls.ca_data = certs_->ca.cert_pem;
    return config;
  }

  static std::string ListURL(const SecretStoreService& service) {
    return service.url() + "/apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies";
  }

  static inline tests::common::TempDir* dir_ = nullptr;
  static inline Certificates* certs_ = nullptr;
};

TEST_F(TLSClient, AuthenticatesWithCertificateOrToken) {
  auto service = StartService();
  ClientConfig with_cert = Trusting();
  with_cert.tls.cert_data = certs_->client.cert_pem;
  with_cert.tls.key_data = certs_->client.key_pem;
  // Starts from an empty configuration rather than Trusting(), so the authority too comes from a
  // file and no PEM text can take precedence.
  ClientConfig with_files;
  with_files.tls.ca_file = certs_->ca.cert_file;
  with_files.tls.cert_file = certs_->client.cert_file;
  with_files.tls.key_file = certs_->client.key_file;
  ClientConfig with_token = Trusting();
  with_token.bearer_token = "s3cr3t-token";
  ClientConfig with_wrong_token = Trusting();
  with_wrong_token.bearer_token = "wrong";
  struct Case {
    std::string name;
    ClientConfig config;
    int status;
  };
  const std::vector<Case> cases = {
      {"certificate as data", with_cert, 200},
      {"certificate as files", with_files, 200},
      {"token", with_token, 200},
      {"wrong token", with_wrong_token, 401},
      {"nothing", Trusting(), 401},
  };
  for (const Case& c : cases) {
    auto response = NewClient(c.config).Do(Get(ListURL(*service)));
    ASSERT_TRUE(response) << c.name << ": " << response.error().text();
    EXPECT_EQ(response->status_code, c.status) << c.name;
    EXPECT_THAT(response->Dump(), Not(HasSubstr("s3cr3t-token")));
  }
  auto requests = service->requests();
  // Equal counts mean one request per case, with no retry after a 401. They also let the indexes
  // below follow the table: 2 is the token case, 0 the certificate case.
  ASSERT_EQ(requests.size(), cases.size());
  ASSERT_NE(requests[2].Header("Authorization"), nullptr);
  EXPECT_EQ(*requests[2].Header("Authorization"), "Bearer s3cr3t-token");
  EXPECT_EQ(requests[0].Header("Authorization"), nullptr);
}

TEST_F(TLSClient, VerifiesTheServer) {
  auto service = StartService();
  auto expired_service = StartService(true);
  std::string url = ListURL(*service);

  ClientConfig other_ca;
  other_ca.tls.ca_data = certs_->other_ca.cert_pem;
  // The client trusts the server here, but presents a certificate the service does not accept, so
  // the refusal comes from the other side.
  ClientConfig rejected_cert = Trusting();
  rejected_cert.tls.cert_data = certs_->other_client.cert_pem;
  rejected_cert.tls.key_data = certs_->other_client.key_pem;
  ClientConfig wrong_name = Trusting();
  // The chain is valid and the name alone is wrong, so the error has to mention the name that was
  // asked for.
  wrong_name.tls.server_name = "nothere.example";
  struct Case {
    std::string name;
    ClientConfig config;
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"system authorities only", {}, url, "SSL certificate problem: "},
      {"wrong authority", other_ca, url, "SSL certificate problem: "},
      // With TLS 1.3 the server refuses after the handshake: depending on timing the client reads
      // the alert, or finds the connection gone while sending or receiving (a broken pipe or a
      // reset, in curl's words or the system's).
      {"client certificate rejected", rejected_cert, url,
       "the server rejected the client certificate \\(TLS alert \"unknown CA\"\\)|(sending data "
       "to|receiving data from) the peer|"
       "(Send|Recv) failure: "},
      {"expired", Trusting(), ListURL(*expired_service),
       "SSL certificate problem: certificate has expired"},
      {"wrong name", wrong_name, url, "nothere.example"},
  };
  for (const Case& c : cases) {
    auto response = NewClient(c.config).Do(Get(c.url));
    ASSERT_FALSE(response) << c.name;
    // A regular expression is needed for the rejected certificate, whose outcome has several valid
    // wordings; that is why its parentheses are escaped.
    EXPECT_THAT(response.error().text(), ::testing::ContainsRegex(c.error)) << c.name;
    EXPECT_TRUE(response.error().text().starts_with("GET \"" + c.url + "\": "))
        << response.error().text();
  }
}

// Without an authority of its own the client trusts the system's, which SSL_CERT_FILE and
// SSL_CERT_DIR stand in for here; finding none fails before any connection is tried.
TEST_F(TLSClient, SystemTrustWhenNoAuthorityIsConfigured) {
  auto service = StartService();
  tests::common::TempDir trust;
  ASSERT_TRUE(sys::MakeDirs(trust.File("empty"), 0700));
  ASSERT_TRUE(sys::MakeDirs(trust.File("certs"), 0700));
  // The file has an ordinary name, not the subject hash that OpenSSL's own folder lookup expects,
  // so the folder case covers freely named certificates.
  ASSERT_TRUE(
      tests::common::WriteFile(trust.File("certs/team-authority.pem"), certs_->ca.cert_pem));
  // A file that exists but holds no certificate, so that a case can rule out the bundle and depend
  // on the folder.
  ASSERT_TRUE(tests::common::WriteFile(trust.File("none.pem"), "no certificate here\n"));
  tests::common::ScopedEnv file("SSL_CERT_FILE", std::nullopt);
  tests::common::ScopedEnv folders("SSL_CERT_DIR", std::nullopt);
  ClientConfig config;
  config.bearer_token = "s3cr3t-token";

  struct Case {
    std::string name;
    std::string file;
    std::string folders;
    std::string error;  // none: the server is trusted
  };
  // Each case sets both variables, so the source not under test is a place without certificates
  // and cannot supply trust by accident.
  const std::vector<Case> cases = {
      {"bundle", certs_->ca.cert_file, trust.File("empty"), ""},
      {"folder", trust.File("none.pem"), trust.File("certs"), ""},
      {"another authority", certs_->other_ca.cert_file, trust.File("empty"),
       "SSL certificate problem: "},
  };
  for (const Case& c : cases) {
    // Both variables are set before the client is created, so the new values apply however late
    // the client reads them.
    file.Set(c.file);
    folders.Set(c.folders);
    auto response = NewClient(config).Do(Get(ListURL(*service)));
    if (c.error.empty()) {
      ASSERT_TRUE(response) << c.name << ": " << response.error().text();
      EXPECT_EQ(response->status_code, 200) << c.name;
    } else {
      ASSERT_FALSE(response) << c.name;
      EXPECT_THAT(response.error().text(), HasSubstr(c.error)) << c.name;
    }
  }

#ifndef _WIN32
  // (Windows adds the roots of its certificate store.) Nobody listens at this port: the error is
  // the missing authority, not the connection.
  file.Set(trust.File("none.pem"));
  // Two folders joined by a colon, one empty and one never created. The expected error lists the
  // file first and then both folders, separated by commas.
  folders.Set(trust.File("empty") + ":" + trust.File("missing"));
  const std::string url = "https://127.0.0.1:" + std::to_string(Listener().port()) + "/x";
  auto response = NewClient(config).Do(Get(url));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(), "GET \"" + url +
                                         "\": no certificate authority to check the server "
                                         "against: the kubeconfig names none and none was "
                                         "found in " +
                                         trust.File("none.pem") + ", " + trust.File("empty") +
                                         ", " + trust.File("missing"));
  // Verification switched off needs no authority.
  ClientConfig insecure = config;
  insecure.tls.insecure = true;
  // The variables still point at places without certificates, so the 200 shows that the search for
  // authorities does not block an insecure client.
  response = NewClient(insecure).Do(Get(ListURL(*service)));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status_code, 200);
#endif
}

TEST_F(TLSClient, InsecureModeAndServerNameOverride) {
  auto service = StartService();
  ClientConfig insecure;
  insecure.tls.insecure = true;
  // This authority did not sign the server's certificate and would fail verification, so a 200
  // proves that the insecure setting wins over it.
  insecure.tls.ca_data = certs_->other_ca.cert_pem;
  insecure.bearer_token = "s3cr3t-token";
  auto response = NewClient(insecure).Do(Get(ListURL(*service)));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status_code, 200);

  // The URL names 127.0.0.1; the certificate is checked for "localhost" instead, and the Host
  // field still names the URL's authority.
  ClientConfig named = Trusting();
  named.tls.server_name = "localhost";
  named.bearer_token = "s3cr3t-token";
  response = NewClient(named).Do(Get(ListURL(*service)));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status_code, 200);
  auto requests = service->requests();
  // Confirms that both calls were recorded, so index 1 is the request with the overridden name.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(*requests[1].Header("Host"), "127.0.0.1:" + std::to_string(service->port()));
}

// Runs the test service through create, conflict, replace, read, list and delete. The steps share
// its stored state, so their order matters.
TEST_F(TLSClient, ServiceKeepsObjects) {
  auto service = StartService();
  ClientConfig config = Trusting();
  config.bearer_token = "s3cr3t-token";
  Client client = NewClient(config);
  // Returns the status text with the body, read up to 1 MiB. value() throws if reading fails,
  // which ends the test instead of comparing a partial body.
  auto send = [&](std::string method, std::string url, std::string body = {}) {
    auto request = NewRequest(std::move(method), std::move(url), std::move(body));
    request->SetHeader("Content-Type", "application/json");
    auto response = client.Do(*request);
    EXPECT_TRUE(response) << response.error().text();
    std::string text = response->body.ReadAll(1 << 20).value();
    return std::make_pair(response->status, text);
  };
  std::string list = ListURL(*service);
  // The name contains a slash, so URLs must write it as p%2F1; unescaped, it would split into two
  // path segments.
  std::string object = R"({"metadata":{"name":"p/1"},"spec":{}})";
  EXPECT_EQ(send("POST", list, object).first, "201 Created");
  EXPECT_EQ(send("POST", list, object).first, "409 Conflict");
  EXPECT_EQ(send("PUT", list + "/p%2F1", object).first, "200 OK");
  // PUT replaces but does not create: p2 was never posted, so the answer is 404.
  EXPECT_EQ(send("PUT", list + "/p2", object).first, "404 Not Found");
  // The body is compared as text, so the service has to return the object byte for byte as it was
  // sent.
  EXPECT_EQ(send("GET", list + "/p%2F1"), std::make_pair(std::string("200 OK"), object));
  EXPECT_EQ(send("GET", list).second,
            R"({"apiVersion":"v1","kind":"List","items":[)" + object + R"(],"metadata":{}})");
  EXPECT_EQ(send("DELETE", list + "/p%2F1").first, "200 OK");
  EXPECT_EQ(send("DELETE", list + "/p%2F1").first, "404 Not Found");
  // The scripted answer replaces the normal one for the next request, so the same list call that
  // worked above now gives 503.
  service->Script({503, "{}"});
  EXPECT_EQ(send("GET", list).first, "503 Service Unavailable");
  // Index 0 is the first POST. Its recorded path leaves out scheme and host, and its body is
  // unchanged by the later requests.
  EXPECT_EQ(service->requests()[0].path,
            "/apis/secretstore.qel.io/v1alpha1/namespaces/ns/secretstorepolicies");
  EXPECT_EQ(service->requests()[0].body, object);
}

}  // namespace
}  // namespace platform::http
