// A misbehaving service and hostile files: every case ends in bounded time with a clear message
// and exit status 1, sends nothing it should not, and prints nothing on standard output when it
// fails before any output. The network limits are cut to a second through SECRET_NETWORK_LIMITS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/process.h"
#include "tests/e2e/plugin_fixture.h"
#include "tests/support/raw_tls_server.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using tests::support::Misbehaviour;
using tests::support::RawTLSServer;
using tests::support::RawTLSServerOptions;

// Passed to Run as an extra environment entry. It shortens the connect limit and the rate window
// only, so a test that uses it still meets the command's own minimum rate and header size.
const std::pair<std::string, std::string> kQuickLimits{"SECRET_NETWORK_LIMITS",
                                                       "connect=1s,rate-window=1s"};
constexpr const char* kNoContext = "Current context may not be set";

class HostileTest : public PluginTest {
 protected:
  // Starts a misbehaving server and points the context and its kubeconfig at it.
  std::unique_ptr<RawTLSServer> Misbehave(RawTLSServerOptions options) {
    // The options are a copy, so a caller fills in only the misbehaviour and the answer. The
    // server's certificate and key are added here, and the kubeconfig below carries the CA and the
    // client's pair for the same TLS connection.
    options.cert_file = certs_.server.cert_file;
    options.key_file = certs_.server.key_file;
    auto server = RawTLSServer::Start(options);
    EXPECT_TRUE(server) << server.error().text();
    // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used in one that returns
    // a value. A failed start therefore yields null, and each caller must assert on the pointer
    // before going on.
    if (!server) return nullptr;
    tests::support::KubeconfigOptions kube;
    // The address is asked of the running server, so the start has to come before either file is
    // written. Both the kubeconfig and the context get the same address.
    kube.server = (*server)->url();
    kube.ca_pem = certs_.ca.cert_pem;
    kube.client_cert_pem = certs_.client.cert_pem;
    kube.client_key_pem = certs_.client.key_pem;
    EXPECT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kube));
    tests::support::ContextOptions context = DefaultContext();
    context.endpoint = (*server)->url();
    UseContexts({context});
    // The caller owns the server and has to keep it alive for as long as it calls Run. The files
    // go on naming this address until something rewrites them.
    return std::move(*server);
  }

  // The one line a failed policy list prints, and how it ends.
  static void ExpectListFailure(const RunResult& run, const std::string& ending,
                                const std::string& name) {
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_THAT(run.err, StartsWith("Error: failed to ")) << name;
    // The newline is part of the comparison, so nothing may follow the expected ending. The text
    // between the fixed start and the ending is left open.
    EXPECT_TRUE(run.err.ends_with(ending + "\n")) << name << ": " << run.err;
    // The first newline must also be the last character, which makes it exactly one line. With
    // empty output both sides wrap to npos and agree, so it is the StartsWith check above that
    // catches that case.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ": " << run.err;
  }
};

TEST_F(HostileTest, EveryNetworkWaitEndsAndNamesTheLimitItHit) {
  struct Case {
    std::string name;
    Misbehaviour misbehaviour;
    std::string ending;
  };
  // The first ending shows connect=1s from kQuickLimits and the next three show rate-window=1s.
  // The 1024 bytes/s is not set by the test. The huge header is stopped by its size, not by a
  // wait.
  const std::vector<Case> cases = {
      {"stalled handshake", Misbehaviour::StallHandshake,
       "timed out: connection and TLS handshake not completed within 1s"},
      {"never answers", Misbehaviour::NeverAnswer, "timed out: less than 1024 bytes/s over 1s"},
      {"trickled head", Misbehaviour::TrickleHead, "timed out: less than 1024 bytes/s over 1s"},
      {"trickled body", Misbehaviour::TrickleBody, "timed out: less than 1024 bytes/s over 1s"},
      {"huge header", Misbehaviour::HugeHeader, "the answer's header is larger than 100 KiB"},
  };
  for (const Case& c : cases) {
    RawTLSServerOptions options;
    options.misbehaviour = c.misbehaviour;
    auto server = Misbehave(options);
    ASSERT_TRUE(server);
    ExpectListFailure(Run({"policy", "list"}, "", {kQuickLimits}), c.ending, c.name);
    // Each case has a server of its own, so the count covers one run. A second connection would
    // mean that the command had tried the failed request again.
    EXPECT_EQ(server->connections(), 1) << c.name;
  }
}

// A folded line where the first header field belongs is something libcurl calls a bad argument.
TEST_F(HostileTest, AnAnswerHeadThatCannotBeReadIsCalledMalformed) {
  RawTLSServerOptions options;
  options.misbehaviour = Misbehaviour::Verbatim;
  options.answer = "HTTP/1.1 200 OK\r\n folded: yes\r\nContent-Length: 2\r\n\r\n{}";
  auto server = Misbehave(options);
  ASSERT_TRUE(server);
  ExpectListFailure(Run({"policy", "list"}), "the answer's header is malformed",
                    "folded first field");
}

// Answers may be up to 2 GiB; one announced larger is refused before its body is read, for every
// printed form.
TEST_F(HostileTest, AnAnswerAnnouncedBeyondTheLimitIsRefusedUnread) {
  RawTLSServerOptions options;
  options.misbehaviour = Misbehaviour::Verbatim;
  // The announced length is 2 GiB plus one byte, 2147483649 against a limit of 2147483648. Only
  // two bytes of body follow, so the refusal can rest on nothing but the header.
  options.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2147483649\r\n\r\n{}";
  auto server = Misbehave(options);
  ASSERT_TRUE(server);
  for (const std::string format : {"table", "json", "yaml"}) {
    ExpectListFailure(Run({"policy", "list", "-o", format}),
                      "failed to read response body: response body is larger than 2147483648 bytes",
                      format);
  }
}

TEST_F(HostileTest, ASlowAnswerThatKeepsTheRateIsNeverCutOff) {
  // Ten bytes a second for about two seconds, over windows of half a second that ask for five.
  RawTLSServerOptions options;
  options.misbehaviour = Misbehaviour::TrickleBody;
  // The JSON is 12 bytes and the blanks bring it to 20, which makes two seconds at ten bytes a
  // second. Blanks after a JSON value are allowed, so the answer is still an empty list.
  options.body = R"({"items":[]})" + std::string(8, ' ');
  auto server = Misbehave(options);
  ASSERT_TRUE(server);
  // The answer takes longer than both the connect limit and several rate windows. The run succeeds
  // only if the connect limit stops counting once the connection stands and each window is judged
  // by its rate, not by the total time.
  RunResult run = Run({"policy", "list"}, "",
                      {{"SECRET_NETWORK_LIMITS", "connect=1s,min-rate=5,rate-window=500ms"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "NAME\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(HostileTest, AMalformedLimitSettingIsRefusedBeforeAnythingIsSent) {
  RunResult run = Run({"policy", "list"}, "", {{"SECRET_NETWORK_LIMITS", "connect=soon"}});
  ExpectListFailure(
      run,
      "invalid SECRET_NETWORK_LIMITS \"connect=soon\": connect wants a positive duration such as "
      "500ms, 30s or 2m, not \"soon\"",
      "malformed");
  // Misbehave is not called in this test, so the context still points at service_ and an early
  // request would be recorded there.
  EXPECT_TRUE(service_->requests().empty());
}

// A large scalar behind an anchor, repeated by aliases: about 1 MB of text that would expand to
// 20 MB.
std::string AliasBomb(const std::string& anchored_key, const std::string& alias_key) {
  // The scalar is 1,048,576 bytes and twenty aliases to it make 20,971,520, past the limit of
  // 16,777,216. Both keys stand at the top level, so the result can be appended to any block
  // mapping that ends in a newline and has neither key.
  std::string text =
      anchored_key + ": &big " + std::string(1 << 20, 'x') + "\n" + alias_key + ": [";
  for (int i = 0; i < 20; ++i) text += i ? ", *big" : "*big";
  return text + "]\n";
}

constexpr const char* kExpansionLimit =
    "yaml: document expands to more than 16777216 bytes (too many aliases?)";

TEST_F(HostileTest, AliasExpansionIsBoundedInBytesInEveryReader) {
  // A request document.
  std::string request = "apiVersion: v1\nkind: SecretStorePolicy\nmetadata:\n  name: team1-x\n" +
                        AliasBomb("filler", "spec");
  // Here the aliases sit under spec, a part of the request itself. The two files below get them
  // under a key of no meaning to the reader, so the bound has to hold for the whole document.
  RunResult create = Run({"policy", "create", "-f", RequestFile("bomb.yaml", request)});
  EXPECT_EQ(create.status, 1);
  EXPECT_EQ(create.out, "");
  EXPECT_THAT(create.err, HasSubstr(kExpansionLimit));

  // The kubeconfig.
  std::string kubeconfig = tests::support::KubeconfigYAML({}) + AliasBomb("filler", "more");
  ASSERT_TRUE(tests::common::WriteFile(kubeconfig_, kubeconfig));
  RunResult list = Run({"policy", "list"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, "");
  EXPECT_THAT(list.err, HasSubstr(kExpansionLimit));

  // The client configuration.
  ASSERT_TRUE(tests::common::WriteFile(
      config_, tests::support::ClientConfigYAML({DefaultContext()}) + AliasBomb("filler", "more")));
  RunResult config = Run({"policy", "list"});
  EXPECT_EQ(config.status, 1);
  EXPECT_EQ(config.out, "");
  // The kubeconfig is still the oversized one from the step before, yet the first line must name
  // the client configuration. Only that line is compared because the command's error follows the
  // warning.
  EXPECT_EQ(config.err.substr(0, config.err.find('\n')),
            "[!] cannot read the client configuration " + config_ + ": " + kExpansionLimit);
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(HostileTest, RunningOutOfMemoryIsAnErrorNotAnAbort) {
  // The address-space limit that makes allocation fail cannot be set under AddressSanitizer (its
  // shadow memory needs terabytes of it), nor for a Windows program run by Wine, nor under an
  // emulator, whose own reservation of the guest's address space the limit would refuse.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  if (WindowsPlugin()) GTEST_SKIP() << "no address-space limit for a program under Wine";
  if (EmulatedPlugin())
    GTEST_SKIP() << "an address-space limit refuses the emulator's own reservation for the guest";
  // An answer larger than the memory the command may have.
  const std::string big = std::string(200u << 20, 'x');
  // The value alone is 200 MiB, or 209,715,200 bytes, and is wrapped by hand into a valid policy
  // object.
  service_->Script({200, R"({"metadata":{"name":"team1-big"},"spec":{"v":")" + big + R"("}})"});
  platform::sys::ProcessOptions child;
  // The limit is counted in KiB, so 262144 is 256 MiB: room for the value once, but not for a
  // second copy. The last "sh" becomes $0, which leaves "$@" to the plugin's words. The exec puts
  // the command in the shell's place, so the limit and the exit code are the command's own, and
  // the test process stays unlimited.
  child.argv = {"sh", "-c", "ulimit -v 262144 && exec \"$@\"", "sh"};
  for (const std::string& word : PluginCommand()) child.argv.push_back(word);
  child.argv.insert(child.argv.end(), {"policy", "get", "team1-big", "-o", "json"});
  // Run is bypassed here, so the variables that lead the command to the test's home and client
  // configuration are given by hand.
  child.env = {{"HOME", dir_.path()}, {"QEL_CONFIG", config_}, {"NO_COLOR", "1"}};
  child.timeout = std::chrono::seconds(60);
  auto run = platform::sys::RunProcess(child);
  ASSERT_TRUE(run) << run.error().text();
  EXPECT_EQ(run->exit_code, 1) << run->err.substr(0, 500);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "Error: out of memory while running secret policy get\n");
}

TEST_F(HostileTest, ServiceTextReachesTheTerminalWithItsControlsEscaped) {
  // The name holds a newline, an escape sequence for red text and U+009B, a C1 control written as
  // the two UTF-8 bytes c2 9b.
  service_->Put(kNamespace, "secretstorepolicies",
                {{"metadata", {{"name", "team1-a\nforged\x1b[31m\xc2\x9b"}}}});
  RunResult table = Run({"policy", "list"});
  EXPECT_EQ(table.status, 0) << table.err;
  // With the newline escaped the name stays on one row, so "forged" cannot pass for a second
  // policy.
  EXPECT_EQ(table.out, "NAME\nteam1-a\\nforged\\x1b[31m\\u009b\n");
  // The JSON form stays as the service's JSON would be written: only C0 is escaped there.
  RunResult json = Run({"policy", "list", "-o", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"team1-a\\nforged\\u001b[31m\xc2\x9b\""));

  RawTLSServerOptions options;
  options.misbehaviour = Misbehaviour::Verbatim;
  // The reason phrase carries the sequence with which a terminal's window title is set, ended by a
  // BEL. The error message quotes this phrase, so it needs the same escaping as a name in a table.
  options.answer =
      "HTTP/1.1 500 Broken\x1b]0;owned\x07 here\r\nContent-Type: application/json\r\n"
      "Content-Length: 2\r\n\r\n{}";
  auto server = Misbehave(options);
  ASSERT_TRUE(server);
  RunResult failed = Run({"policy", "delete", "team1-a", "--yes"});
  EXPECT_THAT(failed.err, HasSubstr("500 Broken\\x1b]0;owned\\a here"));
  // Both streams are joined so that a raw control byte is found whichever one it reached.
  EXPECT_THAT(failed.err + failed.out, Not(HasSubstr("\x1b")));
  EXPECT_THAT(failed.err + failed.out, Not(HasSubstr("\x07")));
}

TEST_F(HostileTest, AClientConfigurationThatCannotBeReadIsNamedInAWarning) {
  struct Case {
    std::string name;
    // Most cases prepare the same config_, so the work is put off until the case's turn. Done
    // while the table is built, each would overwrite the one before.
    std::function<std::string()> make;  // prepares the file and returns its path
    std::string reason;                 // the end of the warning, or "" for any
  };
  // Each entry is a mapping, a key and a value, so 90,000 entries make 270,000 nodes, past the
  // limit of 250,000 without a single alias. The text is only about 1.5 MB, so the size limit does
  // not get in first.
  auto big = [&] {
    std::string text = "contexts:\n";
    for (int i = 0; i < 90'000; ++i) text += "- {name: c" + std::to_string(i) + "}\n";
    return text;
  };
  const std::vector<Case> cases = {
      {"a directory",
       [&] {
         std::filesystem::create_directory(dir_.File("folder"));
         return dir_.File("folder");
       },
       ""},
      {"malformed",
       [&] {
         EXPECT_TRUE(tests::common::WriteFile(config_, "contexts: [\n"));
         return config_;
       },
       ""},
      {"past the node limit",
       [&] {
         EXPECT_TRUE(tests::common::WriteFile(config_, big()));
         return config_;
       },
       "yaml: document expands to more than 250000 nodes (too many aliases?)"},
      {"past the size limit",
       [&] {
         EXPECT_TRUE(tests::common::WriteFile(config_, ""));
         // 33 MiB is 34,603,008 bytes, just over the limit of 33,554,432.
         std::filesystem::resize_file(config_, 33u << 20);  // sparse: costs no disk
         return config_;
       },
       "file is larger than 33554432 bytes"},
      {"unreadable",
       [&] {
         EXPECT_TRUE(tests::common::WriteFile(
             config_, tests::support::ClientConfigYAML({DefaultContext()})));
         std::filesystem::permissions(config_, std::filesystem::perms::none);
         return config_;
       },
       ""},
  };
  for (const Case& c : cases) {
    if (c.name == "unreadable" && (geteuid() == 0 || WindowsPlugin()))
      continue;  // the owner's bits bind nobody
    std::string path = c.make();
    // QEL_CONFIG is set for each run because the directory case uses a path other than config_.
    RunResult run = Run({"policy", "list"}, "", {{"QEL_CONFIG", path}});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    std::string warning = run.err.substr(0, run.err.find('\n'));
    EXPECT_THAT(warning, StartsWith("[!] cannot read the client configuration " + path + ": "))
        << c.name;
    if (!c.reason.empty()) {
      EXPECT_TRUE(warning.ends_with(c.reason)) << c.name << ": " << warning;
    }
    EXPECT_THAT(run.err.substr(warning.size()), HasSubstr(kNoContext)) << c.name;
    // Two newlines mean the warning and the error, one line each, with no further detail spilling
    // over.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << c.name << ": " << run.err;
    // Gives back the access that the unreadable case takes away, so config_ can be written again
    // afterwards.
    std::filesystem::permissions(config_, std::filesystem::perms::owner_all);
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(HostileTest, AClientConfigurationWithoutAUsableContextIsNamedInAWarning) {
  const std::string error =
      "Error: failed to fetch the namespace and endpoint from configs: failed to get the list of "
      "current context. "
      "Current context may not be set\n";
  const std::string missing = dir_.File("missing.yaml");
  struct Case {
    // Written even when QEL_CONFIG names something else. Were config_ read in the first two cases,
    // the third case's warning would appear and the exact comparison of standard error would fail.
    std::string content;     // what config_ holds
    std::string qel_config;  // the file QEL_CONFIG names
    std::string warnings;
  };
  // The last case sets two current contexts and gets one warning for each. The second name holds a
  // real newline once YAML has read it, and it is printed as \n so that the warning stays on one
  // line.
  const std::vector<Case> cases = {
      {"contexts: []\n", missing, "[!] no client configuration at " + missing + "\n"},
      {"contexts: []\n", "", "[!] QEL_CONFIG is empty, so no client configuration is read\n"},
      {"contexts: []\n", config_,
       "[!] the client configuration " + config_ + " sets no current context\n"},
      {"currentContext: {kubernetes: gone, velmora: \"lo\\nst\"}\n", config_,
       "[!] the client configuration " + config_ +
           " names the current context \"gone\", which it does not " +
           "define\n[!] the client configuration " + config_ +
           " names the current context \"lo\\nst\", which it does not define\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tests::common::WriteFile(config_, c.content));
    RunResult run = Run({"policy", "list"}, "", {{"QEL_CONFIG", c.qel_config}});
    EXPECT_EQ(run.status, 1) << c.warnings;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.warnings + error);
  }
  // Looking for a configuration that is not there must not create it.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(service_->requests().empty());
}

// The host CLI rewriting the file in place under the lock: truncated, then written in two parts.
constexpr const char* kInPlaceWriter = R"(
import fcntl, os, sys, time
config, ready, stop = sys.argv[1:4]
text = open(config).read()
lock = open(os.path.join(os.path.dirname(config), ".qel.lock"), "a+")
writes = 0
while not os.path.exists(stop):
    fcntl.flock(lock, fcntl.LOCK_EX)
    with open(config, "r+") as f:
        f.truncate(0)
        f.flush()
        time.sleep(0.001)
        f.write(text[: len(text) // 2])
        f.flush()
        time.sleep(0.001)
        f.write(text[len(text) // 2 :])
    writes += 1
    if writes == 1:
        open(ready, "w").close()
    fcntl.flock(lock, fcntl.LOCK_UN)
    time.sleep(0.002)
print(writes)
)";

// Between the writer's truncation and its last write the file is empty or half there, and a run
// that settled for that would fail or warn. A read under the lock has to wait until the text is
// whole again.
TEST_F(HostileTest, AnUnlockedReadThatMeetsAFileBeingRewrittenReadsItAgainUnderTheLock) {
  if (WindowsPlugin())
    GTEST_SKIP()
        << "the writer's lock (flock) and the Windows build's (LockFileEx) do not meet under Wine";
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("writer.py"), kInPlaceWriter));
  platform::sys::ProcessOptions writer;
  // The script takes these paths in this order and locks .qel.lock in the folder of config_. It
  // creates the ready file after its first full rewrite and goes on until the stop file exists.
  writer.argv = {"python3", dir_.File("writer.py"), config_, dir_.File("ready"), dir_.File("stop")};
  writer.timeout = std::chrono::seconds(120);  // a hang guard only
  // Declared before the thread because the lambda writes to it by reference. It may be read only
  // after the join.
  platform::Result<platform::sys::ProcessResult> written;
  std::thread host([&] { written = platform::sys::RunProcess(writer); });
  // Waits at most 6000 times 10 ms, a minute, which is well within the writer's own timeout.
  for (int i = 0; i < 6000 && !std::filesystem::exists(dir_.File("ready")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Kept in a variable and asserted only after the join. An assertion that failed here would
  // return while the thread is still joinable, and its destructor would end the whole test
  // program. If the writer is not ready, the list of runs is empty.
  const bool ready = std::filesystem::exists(dir_.File("ready"));
  std::vector<RunResult> runs(ready ? 30 : 0);
  // Thirty runs against a file that is rewritten every few milliseconds give many chances to meet
  // it half written. The results are kept and checked once the writer has stopped.
  for (RunResult& run : runs) run = Run({"policy", "list"});
  // Has to come before the join, since the writer loops until this file appears.
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("stop"), ""));
  host.join();
  ASSERT_TRUE(ready) << "the writer never took the lock";
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(written->exit_code, 0) << written->err;
  for (const RunResult& run : runs) {
    // A torn read that was not repeated would show up as a failed status or as a warning on
    // standard error.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "NAME\n");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace e2e
