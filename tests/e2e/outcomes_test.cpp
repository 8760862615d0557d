// Outcomes a script can trust: output that could not be written, traces kept off the data, request
// documents refused rather than sent with a rule lost, configurations the plugin may only read, and
// the next step after the failures whose cause is plain.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using tests::support::ScriptedAnswer;

// Runs the words after it with standard output sent elsewhere (or closed).
std::vector<std::string> WithStdout(const std::string& redirection) {
  // The final "sh" becomes $0, so "$@" starts at the words appended after it, which are the
  // command to run. The redirection is pasted in as shell text, which lets ">&-" close the
  // descriptor as easily as ">/dev/full" redirects it. Because of exec the shell is replaced, and
  // the exit status the tests see is the command's own.
  return {"sh", "-c", "exec \"$@\" " + redirection, "sh"};
}

// Writing to /dev/full fails with ENOSPC, and the text after the last colon is the system's
// wording for that error.
constexpr std::string_view kNoSpace =
    "Error: cannot write to standard output: No space left on device\n";

// Each test starts with one stored policy, team1-db, and one stored secret, team1-k. The expected
// tables and the deletions below count on exactly these two.
class OutcomesTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the lines below could use a service that never started.
    if (HasFatalFailure()) return;
    Put("secretstorepolicies", R"({"metadata":{"name":"team1-db"},"spec":{}})");
    Put("keyvaluesecrets", R"({"metadata":{"name":"team1-k"},"spec":{"password":"x"}})");
  }
  // Stores the object through the service object itself, not through the plugin. The tests that
  // expect an empty request list straight after SetUp depend on this leaving no request behind.
  // Malformed JSON makes parse throw.
  void Put(const std::string& resource, const std::string& object) {
    service_->Put(kNamespace, resource, nlohmann::ordered_json::parse(object));
  }
  bool Stored(const std::string& name) const {
    return service_->Get(kNamespace, "keyvaluesecrets", name).has_value();
  }
  // A port nothing listens on: the one a service had before it stopped.
  int ClosedPort() {
    // The service is local to this function, so it is gone once the port number has been returned.
    // The 1 merely gives the function something to return after a failed start, which the EXPECT
    // has already recorded.
    auto other = tests::support::SecretStoreService::Start(DefaultServiceOptions());
    EXPECT_TRUE(other);
    return other ? (*other)->port() : 1;
  }
  void UseEndpoint(const std::string& endpoint) {
    // Only the endpoint differs from the default context. The name stays "test-context", which the
    // expected messages quote.
    auto context = DefaultContext();
    context.endpoint = endpoint;
    UseContexts({context});
  }
};

TEST_F(OutcomesTest, OutputThatCannotBeWrittenIsAFailure) {
  if (WindowsPlugin()) GTEST_SKIP() << "/dev/full and closed descriptors are Linux rows";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string redirection;
    std::string err;
  };
  // With descriptor 1 closed, a write fails with EBADF instead of ENOSPC, so this row needs its
  // own text.
  const std::string closed = "Error: cannot write to standard output: Bad file descriptor\n";
  const Case cases[] = {
      {"a backup to a full disk",
       {"get", "team1-k", "-o", "json"},
       "",
       ">/dev/full",
       std::string(kNoSpace)},
      {"the table", {"policy", "list"}, "", ">/dev/full", std::string(kNoSpace)},
      {"a built-in command", {"version"}, "", ">/dev/full", std::string(kNoSpace)},
      {"help", {"policy", "--help"}, "", ">/dev/full", std::string(kNoSpace)},
      {"a closed standard output", {"policy", "list"}, "", ">&-", closed},
  };
  for (const Case& c : cases) {
    RunResult run = RunBehind(WithStdout(c.redirection), c.args, c.input);
    EXPECT_EQ(run.status, 1) << c.name;
    // The whole of standard error is compared, so a second message or a stray warning would fail
    // the row too.
    EXPECT_EQ(run.err, c.err) << c.name;
  }

  // A question that was never shown has no answer: nothing is deleted.
  service_->ClearRequests();
  // The "y" is waiting on standard input, so a plugin that ignored the failed prompt would go on
  // to delete. The rows above sent requests, hence the clearing first; the list must then stay
  // empty, which rules out even a lookup before the question. This run has to come before the next
  // one, which really removes team1-k.
  RunResult unseen = RunBehind(WithStdout(">/dev/full"), {"delete", "team1-k"}, "y\n");
  EXPECT_EQ(unseen.status, 1);
  EXPECT_EQ(unseen.err, kNoSpace);
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_TRUE(Stored("team1-k"));

  // A change made but not reported still fails: the script could not be told.
  RunResult untold = RunBehind(WithStdout(">/dev/full"), {"delete", "team1-k", "--yes"});
  // With --yes there is no question to write, so the first failed write comes after the deletion.
  // The status is 1 although the secret is gone, and a caller cannot read that status as "nothing
  // changed".
  EXPECT_EQ(untold.status, 1);
  EXPECT_EQ(untold.err, kNoSpace);
  EXPECT_FALSE(Stored("team1-k"));

  // A diff that could not be shown is one of diff's failures: exit status 2, not 1.
  RunResult unshown = RunBehind(
      WithStdout(">/dev/full"),
      {"diff", "-f", RequestFile("k.yaml", "metadata:\n  name: team1-k\nspec:\n  password: y\n")});
  // By the usual convention of diff, 1 means that differences were found, so a failure needs
  // another status. The secret was deleted just above, so the file is compared with a service that
  // no longer holds it.
  EXPECT_EQ(unshown.status, 2);
  EXPECT_EQ(unshown.err, kNoSpace);
}

TEST_F(OutcomesTest, TracesStayOffTheData) {
  RunResult plain = Run({"policy", "list", "-o", "json"});
  RunResult traced = Run({"policy", "list", "-o", "json", "--verbose", "9"});
  EXPECT_EQ(traced.status, 0) << traced.err;
  // Standard output must match byte for byte: one trace line among the JSON would break whatever
  // parses it.
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_THAT(traced.err, HasSubstr("[PerformRequest] method: GET"));
  EXPECT_THAT(traced.err, HasSubstr("[listPolicies] endpoint: "));
}

TEST_F(OutcomesTest, VerbosityBelowZeroIsRefused) {
  // The document is a complete policy, so the flag is the only thing left to refuse in the create
  // row.
  const std::string file =
      RequestFile("p.yaml",
                  "metadata:\n  name: team1-x\nspec:\n  paths:\n    - path: secret/data/team1/x\n"
                  "      capabilities: [read]\n");
  // The value is given once as a separate word and once after "=". In the first form "-1" must be
  // taken as the flag's value and not as another flag; both forms must give the same message.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"policy", "list", "--verbose", "-1"},
                                             {"policy", "create", "-f", file, "--verbose=-1"}}) {
    RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Error: invalid argument \"-1\" for \"--verbose\" flag: must be 0 or more\n");
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(OutcomesTest, DocumentsThatWouldLoseOrMisplaceARuleAreRefused) {
  struct Case {
    std::string name;
    std::vector<std::string> command;
    std::string file;
    std::string err;  // FILE stands for the file's path
  };
  const Case cases[] = {
      {"a duplicate key",
       {"policy", "create"},
       "kind: SecretStorePolicy\nmetadata:\n  name: team1-readers\nspec:\n  paths:\n"
       "    - path: secret/data/team1/x\n      capabilities: [deny]\n  paths:\n"
       "    - path: secret/data/team1/y\n      capabilities: [read]\n",
       "Error: failed to load the request body from the yaml file: failed to parse YAML file FILE: "
       "yaml: line 8, column 3: duplicate key \"paths\" (first at line 5)\n"},
      {"a duplicate key in JSON form, inside a secret",
       {"create"},
       R"({"metadata": {"name": "team1-db"}, "spec": {"password": "a", "password": "b"}})",
       "Error: failed to load the request body from the yaml file: failed to parse YAML file FILE: "
       "yaml: line 1, column 62: duplicate key (first at line 1)\n"},
      {"a misspelt kind",
       {"policy", "create"},
       "kind: SecretStorePolicyy\nmetadata:\n  name: team1-x\n",
       "Error: failed to load the request body from the yaml file: FILE holds a "
       "\"SecretStorePolicyy\" document, not a \"SecretStorePolicy\"\n"},
      {"another kind",
       {"create"},
       "kind: Secret\nmetadata:\n  name: team1-x\n",
       "Error: failed to load the request body from the yaml file: FILE holds a \"Secret\" "
       "document, not a \"KeyValueSecret\"\n"},
      {"a path out of the namespace",
       {"policy", "update"},
       "metadata:\n  name: team1-x\nspec:\n  paths:\n    - path: secret/data/team1/../team2/x\n"
       "      capabilities: [read]\n",
       "Error: policy validation failed: path \"secret/data/team1/../team2/x\" holds a \"..\" "
       "segment\n"},
  };
  // Taken by value because the loop completes the command and the expected text, while the table
  // is const.
  for (Case c : cases) {
    const std::string path = RequestFile("doc.yaml", c.file);
    c.command.insert(c.command.end(), {"-f", path});
    RunResult run = Run(c.command);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // Puts the real path in place of each FILE until find reports none. The search restarts at the
    // front, so it counts on a path that does not contain FILE itself.
    for (std::size_t at; (at = c.err.find("FILE")) != std::string::npos;)
      c.err.replace(at, 4, path);
    EXPECT_EQ(run.err, c.err) << c.name;
  }
  // Checked once after all rows: each refusal comes before anything is sent.
  EXPECT_TRUE(service_->requests().empty());
}

// A configuration mounted read-only, or shared by another user, is still read: the plugin only
// reads it, so a lock file it cannot open does not stop it.
TEST_F(OutcomesTest, AConfigurationThatCannotBeLockedIsStillRead) {
  if (WindowsPlugin()) GTEST_SKIP() << "mount namespaces and uids are Linux rows";
  // A trial run of the same unshare options used below; a nonzero status means the environment
  // does not allow it. Private propagation keeps the mounts made later from showing outside their
  // namespace.
  if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace can be made here (needs root)";
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(dir_.path()) / "shared";
  fs::create_directories(folder);
  const std::string config = (folder / "config.yaml").string();
  fs::copy_file(config_, config);
  // The plugin looks for the lock beside the file QEL_CONFIG names, so the copy in its own folder
  // starts with no lock file.
  const std::string lock = (folder / ".qel.lock").string();
  const std::vector<std::pair<std::string, std::string>> env = {{"QEL_CONFIG", config}};
  const std::string table = "NAME\nteam1-db\n";
  // The whole scratch folder, so that a bare root, which binds it, sees it read-only too.
  const std::vector<std::string> read_only = {"unshare",
                                              "--mount",
                                              "--propagation",
                                              "private",
                                              "sh",
                                              "-c",
                                              "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                                              dir_.path()};

  // No lock file, and none can be made: read without the lock, said at level 4.
  RunResult run = RunBehind(read_only, {"policy", "list", "--verbose", "4"}, "", env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, table);
  // The reason given is the missing file, not the read-only mount: it belongs to the attempt to
  // open an existing lock, not to the attempt to create one.
  EXPECT_EQ(run.err, "[!] reading the client configuration without its lock: cannot open " + lock +
                         ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(lock));
  // A lock file that is there locks opened read-only.
  ASSERT_TRUE(tests::common::WriteFile(lock, ""));
  run = RunBehind(read_only, {"policy", "list", "--verbose", "4"}, "", env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, table);
  // Level 4 would show the warning seen above, so silence here means the lock was taken.
  EXPECT_EQ(run.err, "");

  // Another user's lock file (owner-only): neither opening works, so no lock either.
  if (BareRootPlugin() || EmulatedPlugin()) return;  // the bare root needs root to be made
  std::error_code ignored;
  // The user below owns none of these, so it needs read permission on the files and search
  // permission on the folders leading to them. The lock file is left out on purpose: it must stay
  // closed to that user.
  for (const fs::path& readable :
       {fs::path(dir_.path()), folder, fs::path(config), fs::path(kubeconfig_)}) {
    fs::permissions(readable, fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add, ignored);
  }
  // Clearing the supplementary groups matters as well, since a group kept from root could still
  // open the lock file.
  run = RunBehind({"setpriv", "--reuid=64123", "--regid=64123", "--clear-groups"},
                  {"policy", "list", "--verbose", "4"}, "", env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, table);
  EXPECT_EQ(run.err, "[!] reading the client configuration without its lock: cannot open " + lock +
                         ": Permission denied\n");
}

TEST_F(OutcomesTest, QELConfigAloneIsEnough) {
  if (WindowsPlugin()) GTEST_SKIP() << "the Windows build's home is USERPROFILE";
  RunResult named = RunBehind({"env", "-u", "HOME"}, {"policy", "list"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "NAME\nteam1-db\n");
  RunResult empty_home = Run({"policy", "list"}, "", {{"HOME", ""}});
  EXPECT_EQ(empty_home.status, 0) << empty_home.err;

  RunResult neither = RunBehind({"env", "-u", "HOME", "-u", "QEL_CONFIG"}, {"policy", "list"});
  EXPECT_EQ(neither.status, 1);
  // The hint appears without --verbose and comes before the error, because the error alone would
  // not say which variable to set.
  EXPECT_EQ(neither.err,
            "[!] HOME is not set, so the client configuration cannot be found; set HOME or "
            "QEL_CONFIG\nError: failed to fetch the namespace and endpoint from configs: failed to "
            "get the list of current context. Current context may not be set\n");
}

TEST_F(OutcomesTest, EndpointsAreCheckedBeforeConnecting) {
  const std::string address = fmt::format("127.0.0.1:{}", service_->port());
  struct Case {
    std::string endpoint;
    std::string err;
  };
  const std::string prefix = "Error: failed to fetch the namespace and endpoint from configs: ";
  const Case cases[] = {
      {address, prefix + "the endpoint \"" + address +
                    "\" of context \"test-context\" has no scheme; write https://" + address +
                    "\n"},
      {"ftp://" + address, prefix + "the endpoint \"ftp://" + address +
                               "\" of context \"test-context\" has the scheme \"ftp\"; write "
                               "https://" +
                               address + "\n"},
  };
  for (const Case& c : cases) {
    UseEndpoint(c.endpoint);
    RunResult run = Run({"policy", "list"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(service_->requests().empty());
  // In any case, and with trailing slashes dropped.
  UseEndpoint("HTTPS://" + address + "//");
  RunResult run = Run({"policy", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(service_->requests().size(), 1u);
  // Had the slashes been kept, the request path would start with extra ones and differ from
  // PolicyPath().
  EXPECT_EQ(service_->requests()[0].path, PolicyPath());
}

// The last line of a failure says what to change, where the cause is plain.
TEST_F(OutcomesTest, FailuresNameTheNextStep) {
  // A plain HTTP server, for an https:// endpoint that should have been http://.
  httplib::Server plain;
  plain.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  const int plain_port = plain.bind_to_any_port("127.0.0.1");
  // This has to stay ahead of the thread. A failed ASSERT returns from the test, and destroying a
  // std::thread that was not joined ends the whole program; from the next line until join, the
  // test body uses EXPECT only.
  ASSERT_GT(plain_port, 0);
  std::thread serving([&] { plain.listen_after_bind(); });
  const int closed = ClosedPort();
  const std::string https = fmt::format("127.0.0.1:{}", service_->port());
  struct Case {
    std::string name;
    std::string endpoint;
    std::string step;
  };
  const Case cases[] = {
      {"nothing listening", fmt::format("https://127.0.0.1:{}", closed),
       fmt::format("nothing accepts connections at 127.0.0.1:{}; check the endpoint of context "
                   "\"test-context\"",
                   closed)},
      {"https to a plain server", fmt::format("https://127.0.0.1:{}", plain_port),
       fmt::format("the server at 127.0.0.1:{} does not speak TLS; if it is meant to be plain "
                   "HTTP, write http://",
                   plain_port)},
      {"http to an HTTPS server", "http://" + https,
       "the server at " + https + " gave no HTTP answer; if it speaks HTTPS, write https://"},
  };
  // Only the start and the last line of each message are fixed. The step must stand alone on that
  // last line, indented by four spaces, and what the transport reports in between is left open.
  for (const Case& c : cases) {
    UseEndpoint(c.endpoint);
    RunResult run = Run({"policy", "list"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_THAT(run.err, StartsWith("Error: failed to list policies: failed to execute GET "))
        << c.name;
    EXPECT_TRUE(run.err.ends_with("\n    " + c.step + "\n")) << c.name << ":\n" << run.err;
  }
  // The serving thread stays in listen_after_bind until the server is stopped, so joining first
  // would wait forever.
  plain.stop();
  serving.join();

  // A proxy the kubeconfig names that cannot be reached.
  UseContexts({DefaultContext()});
  tests::support::KubeconfigOptions kube;
  kube.server = service_->url();
  kube.ca_pem = certs_.ca.cert_pem;
  kube.client_cert_pem = certs_.client.cert_pem;
  kube.client_key_pem = certs_.client.key_pem;
  std::string text = tests::support::KubeconfigYAML(kube);
  // "  cluster:\n" is 11 characters long (2 spaces, 8 for the word and colon, 1 newline), so the
  // new line lands directly below it as the first key of the cluster. The server address above is
  // a working one, which leaves the proxy as the only thing that can fail.
  text.insert(text.find("  cluster:\n") + 11,
              fmt::format("    proxy-url: http://127.0.0.1:{}\n", closed));
  ASSERT_TRUE(tests::common::WriteFile(kubeconfig_, text));
  RunResult proxied = Run({"policy", "list"});
  EXPECT_EQ(proxied.status, 1);
  EXPECT_TRUE(proxied.err.ends_with(
      fmt::format("\n    cannot reach the proxy 127.0.0.1:{} named by proxy-url of cluster "
                  "\"test-cluster\" in {}\n",
                  closed, kubeconfig_)))
      << proxied.err;

  // A web page where the service's answer should be.
  ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kube));
  // The type is spelled out on the first element so that the list's element type can be deduced;
  // the second then converts to it. Both a listing and a single read must recognise the page.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"policy", "list", "-o", "json"}, {"get", "team1-k"}}) {
    // The status is 200, so success alone proves nothing and the plugin has to notice that the
    // body is not JSON. Nothing of the page may reach standard output, where a script would take
    // it for data.
    service_->Script(ScriptedAnswer{200, "<!doctype html><title>Sign in</title>", "text/html"});
    RunResult page = Run(args);
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.out, "");
    EXPECT_EQ(page.err,
              "Error: failed to parse response body\n    the answer is text/html, not JSON; is the "
              "endpoint the secret store's API server?\n");
  }
}

}  // namespace
}  // namespace e2e
