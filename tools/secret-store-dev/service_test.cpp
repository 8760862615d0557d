// The built secret-store-dev as a process: restarts, authentication, a kill in the middle of
// saving, and the set-ups it refuses.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "tests/common/files.h"
#include "tools/secret-store-dev/data_file.h"

namespace tools::secret_store_dev {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Start passes no --api-group, so the group in this path has to match the tool's default one.
constexpr const char* kCollection = "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/";

// Falls back to the current directory when SECRET_BINARY_DIR is not set.
std::string ToolPath() {
  const char* dir = std::getenv("SECRET_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/bin/secret-store-dev";
}

// A file that is missing or cannot be read gives "", so callers can poll for output that is not
// there yet.
std::string Read(const std::string& path) {
  return platform::sys::ReadFile(path, 64 << 20).value_or("");
}

// Runs the tool to its end (the limit only guards against a hang).
platform::sys::ProcessResult RunTool(const std::vector<std::string>& args) {
  platform::sys::ProcessOptions child;
  child.argv = {ToolPath()};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  child.timeout = std::chrono::seconds(60);
  auto run = platform::sys::RunProcess(child);
  EXPECT_TRUE(run) << run.error().text();
  // If the tool could not be run at all, the caller gets exit code -1, which fails its own check
  // instead of crashing on an empty result.
  return run.value_or(platform::sys::ProcessResult{-1, "", ""});
}

// Only the permission bits, without the file type, so the result compares directly with 0700 or
// 0600. It is 0 when the file does not exist.
unsigned Mode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// One run of the tool in the background, its output in files; killed when dropped.
class Tool {
 public:
  // The run number goes into the output file names, so a restart within one test does not
  // overwrite the output of the run before it.
  Tool(const tests::common::TempDir& dir, std::vector<std::string> args, int run)
      : out_(dir.File(fmt::format("out-{}", run))), err_(dir.File(fmt::format("err-{}", run))) {
    args.insert(args.begin(), ToolPath());
    // These pointers refer to the strings in args, so args must not change from here on; that is
    // why the tool's path is inserted first. execv needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    // The child makes only calls that are allowed after fork in a process with threads. The copies
    // made by dup2 stay open across execv, while the O_CLOEXEC originals close. If execv fails,
    // the child ends with 127 and WaitUntilListening returns 0.
    if (pid_ == 0) {
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
  }
  // pid_ is positive only while the child has not been waited for. The check matters because kill
  // with -1 would signal every process this user may signal.
  ~Tool() {
    if (pid_ > 0) Stop(SIGKILL);
  }
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  // Waits for the "listening on" line and returns the port; 0 when the tool ended instead.
  int WaitUntilListening() {
    // 3000 tries with 10 ms between them give the tool about 30 seconds; after that the result is
    // 0 as well.
    for (int i = 0; i < 3000; ++i) {
      std::string out = Read(out_);
      if (auto at = out.find("listening on https://127.0.0.1:");
          at != std::string::npos && out.back() == '\n') {
        return std::atoi(out.c_str() + at +
                         std::string_view("listening on https://127.0.0.1:").size());
      }
      int status = 0;
      // The tool has ended, and this call has reaped it. Clearing pid_ keeps the destructor from
      // signalling a process id that may by now belong to another process.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  // Sends the signal and returns the exit status (128 + signal when killed by one).
  int Stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A stop that the tool handles itself gives its own exit status, 0 after SIGTERM. One killed
    // by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string out() const { return Read(out_); }
  std::string err() const { return Read(err_); }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
};

// How a test client identifies itself. With all fields empty it presents nothing.
struct Credentials {
  std::string cert_file;  // empty: none
  std::string key_file;
  std::string token;
};

// Gives a test its own temporary folder. The state folder and data file keep the same paths across
// Start calls, so a second run finds what the first one left.
class ServiceTest : public ::testing::Test {
 protected:
  // TLS writes to a tool that was just killed would otherwise end the test process.
  static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }

  std::string state() const { return dir_.File("state"); }
  std::string data() const { return dir_.File("data.json"); }

  // Runs the tool and waits until it listens. port_ then belongs to the newest run, and that is
  // where Send goes.
  std::unique_ptr<Tool> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--state-dir", state(), "--data", data()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto tool = std::make_unique<Tool>(dir_, args, runs_++);
    port_ = tool->WaitUntilListening();
    // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void. A
    // test that cannot go on without the tool has to check port_ itself.
    EXPECT_NE(port_, 0) << tool->err();
    return tool;
  }

  Credentials ClientCertificate() const {
    return {state() + "/client.crt", state() + "/client.key", ""};
  }

  std::unique_ptr<httplib::SSLClient> Client(const Credentials& credentials) const {
    auto client = credentials.cert_file.empty()
                      ? std::make_unique<httplib::SSLClient>("127.0.0.1", port_)
                      : std::make_unique<httplib::SSLClient>(
                            "127.0.0.1", port_, credentials.cert_file, credentials.key_file);
    // The only authority trusted is the one the tool made in its state folder, so the requests
    // also prove that the server presents a certificate issued by it.
    client->set_ca_cert_path((state() + "/ca.crt").c_str());
    client->enable_server_certificate_verification(true);
    if (!credentials.token.empty()) client->set_bearer_token_auth(credentials.token.c_str());
    client->set_url_encode(false);
    return client;
  }

  // The status of the answer; 0 when none came.
  int Send(const std::string& method, const std::string& path, const std::string& body = "",
           const Credentials* credentials = nullptr, std::string* answer = nullptr) {
    // A new client per request reads the certificate files again, which a restart has replaced. It
    // also lets several threads call Send at once, as they share no connection.
    auto client = Client(credentials != nullptr ? *credentials : ClientCertificate());
    httplib::Request request;
    request.method = method;
    request.path = kCollection + path;
    request.body = body;
    request.set_header("Content-Type", "application/json");
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    // No answer says nothing about the change itself: a tool killed between saving and answering
    // has kept it.
    if (!client->send(request, response, error)) return 0;
    if (answer != nullptr) *answer = response.body;
    return response.status;
  }

  tests::common::TempDir dir_;
  int port_ = 0;
  int runs_ = 0;
};

// The doubled braces are literal ones for fmt, and spec is inserted as raw JSON. The restart test
// compares an answer with this text, so its spacing and key order matter.
std::string Object(const std::string& name, const std::string& spec = "{}") {
  return fmt::format(R"({{"metadata":{{"name":"{}"}},"spec":{}}})", name, spec);
}

TEST_F(ServiceTest, RestartKeepsWhatWasAcceptedAndTheLogHoldsNoSecrets) {
  auto tool = Start({"--write-configs"});
  EXPECT_EQ(Mode(state()), 0700u);
  EXPECT_THAT(tool->out(), HasSubstr("client configuration: " + state() + "/config.yaml\n"));
  EXPECT_THAT(Read(state() + "/config.yaml"),
              HasSubstr(fmt::format("https://127.0.0.1:{}", port_)));

  EXPECT_EQ(Send("POST", "secretstorepolicies", Object("team1-p", R"({"paths":[1]})")), 201);
  EXPECT_EQ(Send("PUT", "secretstorepolicies/team1-p", Object("team1-p", R"({"paths":[2]})")), 200);
  EXPECT_EQ(Send("POST", "keyvaluesecrets", Object("team1-db", R"({"password":"hunter2-value"})")),
            201);
  EXPECT_EQ(Send("POST", "secretstoreroles", Object("team1-r")), 201);
  EXPECT_EQ(Send("DELETE", "secretstoreroles/team1-r"), 200);
  // Refused changes leave the file as it was.
  EXPECT_EQ(Send("POST", "keyvaluesecrets", Object("team1-db")), 409);
  EXPECT_EQ(Send("PUT", "keyvaluesecrets/nosuch", Object("nosuch")), 404);

  EXPECT_EQ(Mode(data()), 0600u);
  auto saved = ParseData(Read(data()));
  ASSERT_TRUE(saved) << saved.error().text();
  // The accepted requests created and replaced one policy, created one secret, and created and
  // deleted one role. That leaves the policy and the secret.
  EXPECT_EQ(saved->size(), 2u);

  EXPECT_EQ(tool->Stop(SIGTERM), 0);
  // Read after the process has ended, so the last lines are in the file.
  std::string log = tool->err();
  EXPECT_THAT(
      log,
      HasSubstr(
          "POST /apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies 201\n"));
  EXPECT_THAT(
      log, HasSubstr(
               "DELETE /apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstoreroles/team1-r "
               "200\n"));
  EXPECT_THAT(
      log,
      HasSubstr("POST /apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets 409\n"));
  EXPECT_THAT(log, HasSubstr("secret-store-dev: stopped\n"));
  // The value was sent in the body of an accepted POST, so this fails if request bodies ever reach
  // the log.
  EXPECT_THAT(log, Not(HasSubstr("hunter2")));

  // The first run was stopped above. It has to be, because a second service on the same state
  // folder or data file is refused.
  tool = Start();
  EXPECT_THAT(tool->out(), HasSubstr("(2 objects loaded)"));
  std::string answer;
  EXPECT_EQ(Send("GET", "secretstorepolicies/team1-p", "", nullptr, &answer), 200);
  // The paths value is the 2 from the PUT, not the 1 from the POST, so the replacement was saved
  // too.
  EXPECT_EQ(answer, Object("team1-p", R"({"paths":[2]})"));
  EXPECT_EQ(Send("GET", "keyvaluesecrets/team1-db"), 200);
  EXPECT_EQ(Send("GET", "secretstoreroles/team1-r"), 404);
  // The interrupt signal stops it as cleanly as SIGTERM.
  EXPECT_EQ(tool->Stop(SIGINT), 0);
}

TEST_F(ServiceTest, ClientCertificateOrTokenElseUnauthorized) {
  // The newline at the end checks that the tool trims the token it reads.
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("token"), "dev-token-1234\n"));
  auto tool = Start({"--token-file", dir_.File("token")});
  struct Case {
    const char* what;
    Credentials credentials;
    int want;
  };
  // The wrong token is the right one with a character added, so a check that compared only the
  // beginning would be caught. "nothing" expects 401, not 0: the connection must succeed without a
  // client certificate and the refusal come as an answer.
  const Case cases[] = {
      {"client certificate", ClientCertificate(), 200},
      {"token", {"", "", "dev-token-1234"}, 200},
      {"wrong token", {"", "", "dev-token-12345"}, 401},
      {"nothing", {}, 401},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send("GET", "secretstorepolicies", "", &c.credentials), c.want) << c.what;
  }
  tool->Stop(SIGTERM);
  // Both the right and the wrong token contain this text, so neither may show up in the log.
  EXPECT_THAT(tool->err(), Not(HasSubstr("dev-token")));
}

// Every save is a temporary file, fsync and rename: a kill -9 at any moment leaves a file that
// parses, and every change a client got a success answer for is in it. Several writers keep the
// tool saving all the time, so the kills land in the middle of saves.
TEST_F(ServiceTest, KillDuringWritesNeverTearsTheFile) {
  constexpr int kWriters = 4;
  // Kept across rounds, so a later round also notices the loss of an object accepted in an earlier
  // one.
  std::set<std::string> acknowledged;
  // Makes the file grow quickly, so that saves take longer and a kill is more likely to land
  // inside one.
  std::string padding(4096, 'x');
  for (int round = 0; round < 12; ++round) {
    auto tool = Start();
    // Checked before any writer exists. ASSERT returns from the test, and destroying a thread that
    // has not been joined would end the whole process.
    ASSERT_NE(port_, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::vector<std::vector<std::string>> accepted(kWriters);  // read once the writers have ended
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; !stop; ++i) {
          // Round, writer and counter make the name unique, as in "team1-r3-w1-0". The data file
          // carries over between rounds, so a repeated name would be answered with 409.
          std::string name = fmt::format("team1-r{}-w{}-{}", round, w, i);
          int status =
              Send("POST", "keyvaluesecrets", Object(name, R"({"pad":")" + padding + R"("})"));
          if (status == 0) break;  // the tool is gone
          if (status == 201) {
            accepted[w].push_back(name);
            ++count;
          }
        }
      });
    }
    // Let a few saves happen, then kill at a moment that differs from round to round.
    for (int wait = 0; wait < 5000 && count < 2 + round % 4; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(900 * round));
    // Killed before stop is set, so the writers are still sending when the signal lands. The other
    // way round, the saves could run out first.
    tool->Stop(SIGKILL);
    stop = true;
    for (std::thread& writer : writers) writer.join();
    for (const auto& names : accepted) acknowledged.insert(names.begin(), names.end());

    auto saved = ParseData(Read(data()));
    ASSERT_TRUE(saved) << "round " << round << ": " << saved.error().text();
    std::set<std::string> names;
    for (const StoredObject& object : *saved)
      names.insert(object.object["metadata"]["name"].get<std::string>());
    // Checked in one direction only. The file may hold more than was acknowledged, because a kill
    // after the save but before the answer leaves an object that no writer counted.
    for (const std::string& name : acknowledged)
      EXPECT_TRUE(names.contains(name)) << "round " << round << ": " << name;
  }
  // Without a single accepted object the checks above would pass while testing nothing.
  EXPECT_GT(acknowledged.size(), 0u);
}

TEST_F(ServiceTest, RefusesBrokenOrUnsafeSetUps) {
  ASSERT_TRUE(tests::common::WriteFile(data(), "{\"objects\": [tor"));
  // The process umask can take bits away from the mode given to MakeDirs, so chmod sets it again.
  ASSERT_TRUE(platform::sys::MakeDirs(dir_.File("open"), 0755));
  ::chmod(dir_.File("open").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // x.crt and x.key do not exist. Those cases still get the messages about options, because the
  // options are checked before any file is opened.
  const Case cases[] = {
      {{"--state-dir", state(), "--data", data()},
       "Error: cannot load " + data() + ": not valid JSON"},
      {{"--state-dir", dir_.File("open")},
       "Error: " + dir_.File("open") + " is open to other users"},
      {{"--cert", dir_.File("x.crt")}, "Error: --cert and --key go together"},
      {{"--cert", dir_.File("x.crt"), "--key", dir_.File("x.key")},
       "Error: refusing to serve without authentication: give --client-ca and/or --token-file"},
      {{"--state-dir", state(), "--port", "70000"}, "Error: --port 70000 is not a port number"},
      {{"extra"}, "Error: unknown command \"extra\" for \"secret-store-dev\""},
  };
  for (const Case& c : cases) {
    auto run = RunTool(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.want;
    EXPECT_THAT(run.err, HasSubstr(c.want));
    // The report is printed only after a successful start, so a script reading standard output
    // gets nothing from a refused one.
    EXPECT_EQ(run.out, "") << c.want;
  }
  // Refusing to load a damaged file must not overwrite it, so its contents can still be rescued by
  // hand.
  EXPECT_EQ(Read(data()), "{\"objects\": [tor");
}

TEST_F(ServiceTest, OneServicePerDataFileStateFolderAndPort) {
  auto tool = Start();
  // Each run below shares just one thing with the running tool, so the refusal can have only one
  // cause. This one has its own state folder and shares the data file.
  auto same_data = RunTool({"--state-dir", dir_.File("other"), "--data", data()});
  EXPECT_EQ(same_data.exit_code, 1);
  EXPECT_THAT(same_data.err, HasSubstr(data() + " is in use by another secret-store-dev"));
  auto same_state = RunTool({"--state-dir", state()});
  EXPECT_EQ(same_state.exit_code, 1);
  EXPECT_THAT(same_state.err,
              HasSubstr("the state folder " + state() + " is in use by another secret-store-dev"));
  std::string port = std::to_string(port_);
  // The folder "other" can be used again because the run that opened it has ended. Without --data,
  // only the port clashes.
  auto same_port = RunTool({"--state-dir", dir_.File("other"), "--port", port});
  EXPECT_EQ(same_port.exit_code, 1);
  EXPECT_THAT(same_port.err, HasSubstr("Error: cannot listen on 127.0.0.1:" + port + " (in use?)"));
}

}  // namespace
}  // namespace tools::secret_store_dev
