// apply and diff of folders, --dry-run, and secrets made from values, against the test service:
// what was sent, what the user saw, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using tests::support::ScriptedAnswer;

// The full form of a document, with apiVersion and kind. kWriters leaves out apiVersion, and kRole
// and kSecret leave out both, so the tests also show that apply takes documents without them. The
// name starts with team1 because a policy name without its namespace in front is refused.
constexpr const char* kReaders =
    "apiVersion: secretstore.qel.io/v1alpha1\n"
    "kind: SecretStorePolicy\n"
    "metadata:\n"
    "  name: team1-readers\n"
    "spec:\n"
    "  paths:\n"
    "    - path: secret/data/team1/app/*\n"
    "      capabilities: [read, list]\n";
constexpr const char* kWriters =
    "kind: SecretStorePolicy\n"
    "metadata:\n"
    "  name: team1-writers\n"
    "spec:\n"
    "  paths:\n"
    "    - path: secret/data/team1/app/*\n"
    "      capabilities: [read]\n";
// Starts at metadata, so a test can put a line such as "kind: SecretStoreRole" in front of it and
// still have one well-formed document.
constexpr const char* kRole =
    "metadata:\n  name: team1-app\nspec:\n  name: team1-app\n  policies: [team1-readers]\n";
// The live side of the secret diffs: a later document changes password from old to new and adds
// port, while user stays as it is. The keys stand here as user, password, but the printed and sent
// forms order them password, user.
constexpr const char* kSecret =
    "metadata:\n  name: team1-db\nspec:\n  user: app\n  password: old\n";

class ApplyingTest : public PluginTest {
 protected:
  // A command refused before anything is printed on standard output: exit 1 and its message.
  struct Refusal {
    std::vector<std::string> args;
    // Compared with the whole of standard error, so a refusal that printed anything more would
    // fail too.
    std::string err;
  };
  // Taking the array by reference lets N be deduced, so a test passes its list without a count.
  // The checks are EXPECT, not ASSERT, so one wrong message does not hide the rows after it. Only
  // status and output are looked at here; the callers check Requests() afterwards to show that
  // nothing was sent.
  template <std::size_t N>
  void ExpectRefused(const Refusal (&refusals)[N]) {
    for (const Refusal& refusal : refusals) {
      RunResult run = Run(refusal.args);
      EXPECT_EQ(run.status, 1) << refusal.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, refusal.err);
    }
  }

  // Writes the files (name, content) below a new folder of the scratch folder; returns its path.
  std::string Folder(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string folder = dir_.File(name);
    for (const auto& [file, content] : files) {
      // A name may hold a subfolder: "more/c.json" needs the folder "more" before the file can be
      // written. The outer folder also comes into being here, so an empty list of files would
      // create no folder.
      const std::filesystem::path path = std::filesystem::path(folder) / file;
      std::filesystem::create_directories(path.parent_path());
      // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
      // this function returns a string.
      EXPECT_TRUE(tests::common::WriteFile(path.string(), content));
    }
    return folder;
  }

  // A file in a folder as the plugin names it: the Windows build joins with a backslash.
  static std::string InFolder(const std::string& folder, const std::string& name) {
    // Only the join differs between the builds; the folder part stays as the test passed it. An
    // empty name gives the folder with its separator at the end, which the replacement of "DIR/"
    // below relies on.
    return folder + (WindowsPlugin() ? "\\" : "/") + name;
  }

  // The path as a Windows program under Wine names it: the root is drive Z:.
  static std::string WindowsPath(std::string path) {
    // For example, /tmp/a/mark becomes Z:\tmp\a\mark. The path must be absolute, since the drive
    // is put in front without a separator.
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
  }

  // "POST /apis/.../secretstorepolicies", one line a request.
  std::string Requests() const {
    std::string lines;
    for (const auto& request : service_->requests()) {
      std::string path = request.path;
      // Cuts by length without comparing the text, so it fits only paths in namespace team1. What
      // is left of a replaced policy's path is "secretstorepolicies/team1-readers", of a created
      // one's just "secretstorepolicies".
      path.erase(0, std::string_view("/apis/secretstore.qel.io/v1alpha1/namespaces/team1/").size());
      lines += request.method + " " + path + "\n";
    }
    return lines;
  }
};

// The files are listed with b.yaml first, yet a.yml is applied first and more/c.json last: the
// order comes from the names, not from the order of writing. The hidden file would not parse and
// notes.txt is no document, so reading either would break the run. The subfolder is reached
// because of -R.
TEST_F(ApplyingTest, AFolderAppliedTwiceCreatesThenUpdates) {
  const std::string policies =
      Folder("policies",
             {{"b.yaml", kWriters},
              {"a.yml", kReaders},
              {".hidden.yaml", "not: [a document"},
              {"notes.txt", "not a document"},
              {"more/c.json", R"({"metadata":{"name":"team1-json"},"spec":{"paths":)"
                              R"([{"path":"secret/data/team1/x","capabilities":["deny"]}]}})"}});
  RunResult first = Run({"policy", "apply", "-f", policies, "-R"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out,
            "Policy 'team1-readers' is created successfully.\n"
            "Policy 'team1-writers' is created successfully.\n"
            "Policy 'team1-json' is created successfully.\n");
  // ASSERT, because the next check reads the first request and must not run on an empty list.
  ASSERT_EQ(Requests(),
            "POST secretstorepolicies\nPOST secretstorepolicies\nPOST secretstorepolicies\n");
  // The YAML arrives as compact JSON with the document's own key order: path stays before
  // capabilities, whereas the printed YAML and the diffs further down put capabilities first.
  EXPECT_EQ(service_->requests()[0].body,
            R"({"apiVersion":"secretstore.qel.io/v1alpha1","kind":"SecretStorePolicy",)"
            R"("metadata":{"name":"team1-readers"},"spec":{"paths":[{"path":"secret/data/team1/)"
            R"(app/*","capabilities":["read","list"]}]}})");

  // Again, as repeated -f and a comma-separated list: each exists, so it is replaced.
  service_->ClearRequests();
  // The folder "more" is named directly here, so its file is found without -R.
  RunResult second = Run({"policy", "apply", "-f", policies + "/a.yml," + policies + "/b.yaml",
                          "-f", policies + "/more"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out,
            "Policy 'team1-readers' is updated successfully.\n"
            "Policy 'team1-writers' is updated successfully.\n"
            "Policy 'team1-json' is updated successfully.\n");
  // Apply first tries to create and replaces only after that: three documents that exist already
  // give six requests, a POST and a PUT for each. Clearing the request log left the stored
  // policies in place, or these would be three POSTs as in the first run.
  EXPECT_EQ(Requests(),
            "POST secretstorepolicies\nPUT secretstorepolicies/team1-readers\n"
            "POST secretstorepolicies\nPUT secretstorepolicies/team1-writers\n"
            "POST secretstorepolicies\nPUT secretstorepolicies/team1-json\n");

  // Roles and secrets the same way, the secrets' documents from standard input.
  service_->ClearRequests();
  const std::string roles = Folder("roles", {{"app.yaml", kRole}});
  EXPECT_EQ(Run({"role", "apply", "-f", roles}).out, "Role 'team1-app' is created successfully.\n");
  // One stream holds two documents split by "---", and each becomes its own POST. The second has
  // an empty spec, which is accepted.
  RunResult secrets = Run({"apply", "-f", "-"}, std::string(kSecret) + "---\n" +
                                                    "metadata:\n  name: team1-api\nspec: {}\n");
  EXPECT_EQ(secrets.status, 0) << secrets.err;
  EXPECT_EQ(secrets.out,
            "Secret 'team1-db' is created successfully.\nSecret 'team1-api' is created "
            "successfully.\n");
  EXPECT_EQ(Requests(), "POST secretstoreroles\nPOST keyvaluesecrets\nPOST keyvaluesecrets\n");
}

// The documents are checked before the first one is sent. Most rows put a valid a.yaml ahead of
// the bad b.yaml, so an apply that checked and sent one document at a time would leave a request
// behind. Documents are numbered by position, empty ones included: in "---\n---\nkind: ..." the
// first is empty, so the message speaks of document 2.
TEST_F(ApplyingTest, ADocumentThatFailsItsCheckStopsTheWholeApply) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    std::string err;  // DIR stands for the folder
  } cases[] = {
      // A folder of mixed kinds: each command takes its own.
      {{"policy", "apply"},
       {{"a.yaml", kReaders},
        {"b.yaml", std::string(kWriters) + "---\nkind: SecretStoreRole\n" + kRole}},
       "Error: failed to load the request body from the yaml file: DIR/b.yaml document 2 holds a "
       "\"SecretStoreRole\" document, not a \"SecretStorePolicy\"\n"},
      {{"policy", "apply"},
       {{"a.yaml", kReaders}, {"b.yaml", "---\n---\nkind: KeyValueSecret\nmetadata: {}\n"}},
       "Error: failed to load the request body from the yaml file: DIR/b.yaml document 2 holds a "
       "\"KeyValueSecret\" document, not a \"SecretStorePolicy\"\n"},
      {{"policy", "apply"},
       {{"a.yaml", kReaders}, {"b.yaml", "metadata:\n  name: db\n"}},
       "Error: DIR/b.yaml document 1: policy validation failed: policy name validation failed: "
       "name must be prefixed with namespace 'team1'\n"},
      {{"policy", "apply"},
       {{"a.yaml", kReaders}, {"b.yaml", kReaders}},
       "Error: DIR/a.yaml document 1 and DIR/b.yaml document 1 both name policy "
       "\"team1-readers\"\n"},
      {{"role", "apply"},
       {{"a.yaml", kRole}, {"b.yaml", "metadata:\n  name: team1-x\n  name: team1-y\n"}},
       "Error: failed to load the request body from the yaml file: failed to parse YAML file "
       "DIR/b.yaml document 1: yaml: line 3, column 3: duplicate key \"name\" (first at line 2)\n"},
      {{"apply"},
       {{"a.yaml", kSecret}, {"b.yaml", "metadata:\n  name: 42\n"}},
       "Error: DIR/b.yaml document 1: secret name not found in metadata or invalid type\n"},
      {{"apply"},
       {{"a.yaml", "metadata:\n  name: ..\n"}},
       "Error: DIR/a.yaml document 1: invalid secret name \"..\": a name may not be \".\" or "
       "\"..\"\n"},
      {{"apply"},
       {{"a.yaml", "# nothing\n"}},
       "Error: failed to load the request body from the "
       "yaml file: DIR/a.yaml holds no document\n"},
      {{"role", "diff"}, {{"notes.txt", "x"}}, "Error: DIR holds no .yaml, .yml or .json file\n"},
  };
  // Gives each row a folder of its own (bad0, bad1 and so on), so files of an earlier row cannot
  // slip into a later one.
  int folder = 0;
  // A copy, because the loop adds the -f arguments and fills the folder into the message.
  for (auto c : cases) {
    const std::string dir = Folder(fmt::format("bad{}", folder++), c.files);
    c.args.insert(c.args.end(), {"-f", dir});
    RunResult run = Run(c.args);
    // "DIR/" has to go before the bare "DIR": it takes the separator with it, which is a backslash
    // in the Windows build. The other way round, the slash would be left standing there.
    for (std::size_t at; (at = c.err.find("DIR/")) != std::string::npos;)
      c.err.replace(at, 4, InFolder(dir, ""));
    for (std::size_t at; (at = c.err.find("DIR")) != std::string::npos;) c.err.replace(at, 3, dir);
    // Diff uses 1 for "there are differences", so its failures are 2; the apply rows fail with 1.
    // The flag and folder were appended above, so args[1] exists even for the rows that hold a
    // single word.
    EXPECT_EQ(run.status, c.args[0] == "role" && c.args[1] == "diff" ? 2 : 1) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // An -f with an empty value counts as given, so the message differs from the one for a missing
  // required flag.
  RunResult none = Run({"policy", "apply", "-f", ""});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: -f names no file\n");
  // The log was not cleared during this test, so this one check covers the rows above and the
  // empty -f together.
  EXPECT_EQ(Requests(), "");
}

// The counterpart of the failed check above: once sending has begun, a document the service turns
// down does not hold back the ones after it.
TEST_F(ApplyingTest, ARefusedDocumentIsReportedAndTheRestAreSent) {
  const std::string policies = Folder("policies", {{"a.yaml", kReaders}, {"b.yaml", kWriters}});
  // The scripted answer serves one request, here the one for a.yaml; the request for b.yaml gets
  // the service's normal answer.
  service_->Script(ScriptedAnswer{403, R"({"kind":"Status","message":"forbidden here"})"});
  RunResult run = Run({"policy", "apply", "-f", policies});
  // One refused document is enough for status 1, even though the other was created and reported on
  // standard output.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Policy 'team1-writers' is created successfully.\n");
  EXPECT_EQ(run.err, "[x] failed to create policy: 403 Forbidden\n    forbidden here\n");
  EXPECT_EQ(Requests(), "POST secretstorepolicies\nPOST secretstorepolicies\n");
}

TEST_F(ApplyingTest, DiffShowsWhatApplyWouldChange) {
  const std::string policies = Folder("policies", {{"a.yaml", kReaders}});
  const std::string secrets =
      Folder("secrets", {{"db.yaml",
                          "metadata:\n  name: team1-db\nspec:\n  user: app\n  "
                          "password: new\n  port: 5432\n"}});
  const std::string unchanged = Folder("same", {{"db.yaml", kSecret}});
  // "-0,0" says that nothing is live yet, and "+1,10" counts the ten lines of the new document.
  // Keys are sorted, so capabilities comes before path although kReaders has them the other way
  // round.
  const std::string kNewPolicy =
      "--- live/team1-readers\n+++ " + InFolder(policies, "a.yaml") +
      "/team1-readers\n@@ -0,0 +1,10 @@\n+apiVersion: secretstore.qel.io/v1alpha1\n+kind: "
      "SecretStorePolicy\n+metadata:\n+    name: team1-readers\n+spec:\n+    paths:\n+        - "
      "capabilities:\n+            - read\n+            - list\n+          path: "
      "secret/data/team1/app/*\n";
  // The steps build on each other and must stay in this order: a diff shows the policy as new with
  // status 1, apply creates it, and the same diff is then empty with status 0. The secret is
  // stored the same way before it is compared. Its hunk reads "-1,5 +1,6" because the new port
  // line makes five lines six. In the masked form password shows as before and after, so the
  // change is visible without either value.
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out;
  } steps[] = {
      {{"policy", "diff", "-f", policies}, 1, kNewPolicy},
      {{"policy", "apply", "-f", policies}, 0, "Policy 'team1-readers' is created successfully.\n"},
      {{"policy", "diff", "-f", policies}, 0, ""},
      {{"apply", "-f", unchanged}, 0, "Secret 'team1-db' is created successfully.\n"},
      {{"diff", "-f", unchanged}, 0, ""},
      // Keys that changed show, values do not.
      {{"diff", "-f", secrets},
       1,
       "--- live/team1-db\n+++ " + InFolder(secrets, "db.yaml") +
           "/team1-db\n@@ -1,5 +1,6 @@\n metadata:\n   name: team1-db\n spec:\n-  "
           "password: '*** (before)'\n+  password: '*** (after)'\n+  port: '***'\n   user: "
           "'***'\n"},
      {{"diff", "-f", secrets, "--show-secrets"},
       1,
       "--- live/team1-db\n+++ " + InFolder(secrets, "db.yaml") +
           "/team1-db\n@@ -1,5 +1,6 @@\n metadata:\n   name: team1-db\n spec:\n-  "
           "password: old\n+  password: new\n+  port: 5432\n   user: app\n"},
  };
  for (const Step& step : steps) {
    RunResult run = Run(step.args);
    EXPECT_EQ(run.status, step.status) << testing::PrintToString(step.args) << run.err;
    EXPECT_EQ(run.out, step.out) << testing::PrintToString(step.args);
    // Differences alone give status 1 but no message, which is how a caller tells them from a
    // failure.
    EXPECT_EQ(run.err, "");
  }

  // Every failure is exit status 2, the framework's own included.
  struct Failure {
    std::vector<std::string> args;
    std::string err;
  } failures[] = {
      {{"diff", "--nope"}, "Error: unknown flag: --nope\n"},
      {{"diff", "extra", "-f", secrets}, "Error: unknown command \"extra\" for \"secret diff\"\n"},
      {{"policy", "diff"}, "Error: required flag(s) \"file\" not set\n"},
      {{"diff", "-f", policies},
       "Error: failed to load the request body from the yaml file: " +
           InFolder(policies, "a.yaml") +
           " document 1 holds a \"SecretStorePolicy\" document, not a \"KeyValueSecret\"\n"},
      {{"diff", "-f", secrets},
       "Error: failed to get secret: 500 Internal Server Error\n    the store is down\n"},
  };
  for (const Failure& failure : failures) {
    // A 500 is scripted ahead of each command, though only the last row expects to see it. The
    // four before it fail on a flag, an argument or the document's kind, and their exact messages
    // show that the service's answer played no part.
    service_->Script(ScriptedAnswer{500, R"({"kind":"Status","message":"the store is down"})"});
    RunResult run = Run(failure.args);
    EXPECT_EQ(run.status, 2) << failure.err;
    EXPECT_EQ(run.err, failure.err);
    service_->ClearRequests();
  }
}

// Two signs prove that a dry run stays local: the service's log is empty, and the mark that the
// credential plugin would leave is absent. The log alone would miss a client that fetched a token
// and then sent nothing.
TEST_F(ApplyingTest, DryRunsSendNothingAndRunNoCredentialPlugin) {
  // A kubeconfig whose only credential is a plugin that leaves a mark when it runs.
  const std::string mark = dir_.File("plugin-ran");
  const std::string credential =
      R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"token":"t"}})";
  // The Windows build gets a batch file, the others a shell script. Both leave the mark first and
  // then print the credential, so the mark appears even if the credential is not used.
  const std::string plugin = dir_.File(WindowsPlugin() ? "credential.cmd" : "credential.sh");
  ASSERT_TRUE(tests::common::WriteExecutable(
      plugin, WindowsPlugin()
                  ? "@echo x> \"" + WindowsPath(mark) + "\"\r\n@echo " + credential + "\r\n"
                  : "#!/bin/sh\ntouch '" + mark + "'\necho '" + credential + "'\n"));
  // No client certificate is set, so the plugin is the one way to a credential and a command that
  // needs one has to run it.
  tests::support::KubeconfigOptions kube;
  kube.server = service_->url();
  kube.ca_pem = certs_.ca.cert_pem;
  kube.exec = tests::support::ExecPlugin{.command = plugin, .args = {}, .env = {}};
  ASSERT_TRUE(tests::support::WriteKubeconfig(kubeconfig_, kube));
  const std::string policy = RequestFile("p.yaml", kReaders);
  const std::string secret = RequestFile("s.yaml", kSecret);
  const std::string both = RequestFile("both.yaml", std::string(kSecret) + "---\n" +
                                                        "metadata:\n  name: team1-api\nspec: {}\n");
  // A bare --dry-run means the same as --dry-run=client. Apply says "created or updated" because
  // finding out which would take a request. With -o the document replaces the sentence: json gives
  // one line, yaml puts "---" between documents, and the format name may be in capitals. Keys are
  // sorted, so password comes before user.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"policy", "create", "-f", policy, "--dry-run"},
       "Policy 'team1-readers' would be created (dry run).\n"},
      {{"policy", "update", "-f", policy, "--dry-run=client"},
       "Policy 'team1-readers' would be updated (dry run).\n"},
      {{"policy", "apply", "-f", policy, "--dry-run"},
       "Policy 'team1-readers' would be created or updated (dry run).\n"},
      {{"role", "delete", "team1-app", "--dry-run"},
       "Role 'team1-app' would be deleted (dry run).\n"},
      {{"delete", "--dry-run", "team1-db"}, "Secret 'team1-db' would be deleted (dry run).\n"},
      // Documents exactly as they would be sent.
      {{"create", "-f", secret, "--dry-run", "-o", "json"},
       R"({"metadata":{"name":"team1-db"},"spec":{"password":"old","user":"app"}})"
       "\n"},
      {{"apply", "-f", both, "--dry-run", "-o", "YAML"},
       "metadata:\n  name: team1-db\nspec:\n  password: old\n  user: app\n---\nmetadata:\n  name: "
       "team1-api\nspec: {}\n"},
      {{"policy", "update", "-f", policy, "--dry-run", "-o=yaml"},
       "apiVersion: secretstore.qel.io/v1alpha1\nkind: SecretStorePolicy\nmetadata:\n    name: "
       "team1-readers\nspec:\n    paths:\n        - capabilities:\n            - read\n            "
       "- "
       "list\n          path: secret/data/team1/app/*\n"},
      {{"create", "team1-web", "--from-literal", "token=t0k3n", "--dry-run", "-o", "yaml"},
       "metadata:\n  name: team1-web\nspec:\n  token: t0k3n\n"},
  };
  for (const Case& c : cases) {
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(c.args) << run.err;
    EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(run.err, "");
  }
  // What the dry run printed is a file that create takes.
  const std::string made = RequestFile(
      "made.yaml",
      Run({"create", "team1-web", "--from-literal", "token=t0k3n", "--dry-run", "-o", "yaml"}).out);
  // The key and value given as a literal come back unchanged after the trip through YAML and a
  // file.
  EXPECT_EQ(Run({"create", "-f", made, "--dry-run", "-o", "json"}).out,
            R"({"metadata":{"name":"team1-web"},"spec":{"token":"t0k3n"}})"
            "\n");

  // "server" is a known mode with its own explanation, while "yes" is simply unknown. The last row
  // shows that a name is checked in a dry run just as in a real one.
  const Refusal refusals[] = {
      {{"policy", "create", "-f", policy, "-o", "json"},
       "Error: -o needs --dry-run on create, update and apply\n"},
      {{"policy", "create", "-f", policy, "--dry-run=server"},
       "Error: --dry-run=server is not supported: the secret store service has no dry run; use "
       "--dry-run=client\n"},
      {{"delete", "team1-db", "--dry-run=yes"},
       "Error: unknown dry run \"yes\"; --dry-run takes client or none\n"},
      {{"apply", "-f", secret, "--dry-run", "-o", "table"},
       "Error: unknown output format \"table\"; apply prints json or yaml\n"},
      {{"delete", "..", "--dry-run"},
       "Error: invalid secret name \"..\": a name may not be \".\" or \"..\"\n"},
  };
  ExpectRefused(refusals);
  EXPECT_EQ(Requests(), "");
  // Has to come before the real delete below, which makes the mark.
  EXPECT_FALSE(std::filesystem::exists(mark));

  // Without --dry-run the same kubeconfig runs the plugin: the mark above means something.
  (void)Run({"delete", "team1-db", "--dry-run=none", "--yes"});
  // The outcome of the delete is ignored; what counts is that it went for a credential.
  // --dry-run=none is the same as leaving the flag out.
  EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST_F(ApplyingTest, SecretsFromValues) {
  ASSERT_TRUE(
      tests::common::WriteFile(dir_.File("tls.pem"), "-----BEGIN X-----\nAAAA\n-----END X-----\n"));
  // Packs the awkward parts of env files together: a UTF-8 byte order mark before the comment,
  // CRLF line ends, spaces before a key and a space after a value. The update row expects "user"
  // as "app" and "host" as "db ": the leading spaces and the carriage return go, the trailing
  // space stays.
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("team1.env"),
                                       "\xEF\xBB\xBF# db\r\nuser=app\r\n  host=db \r\n"));
  // The explicit length 2 keeps the zero byte, where a plain C string would end. The byte 0xff
  // cannot occur in UTF-8, so the file cannot pass as text.
  ASSERT_TRUE(tests::common::WriteFile(dir_.File("binary"), std::string("\xff\x00", 2)));
  // The rows run in order on one secret: create makes it, update replaces it, and apply finds it
  // there and updates it too. Each body holds only the values of its own command, so nothing is
  // merged with what was stored. A comma stays part of a literal ("a,b"), and a file given without
  // a key goes under its own name, "tls.pem".
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string method_and_body;
  } cases[] = {
      {{"create", "team1-db", "--from-literal", "password=a,b", "--from-literal=user=app"},
       "Secret 'team1-db' is created successfully.\n",
       R"(POST {"metadata":{"name":"team1-db"},"spec":{"password":"a,b","user":"app"}})"},
      {{"update", "team1-db", "--from-env-file", dir_.File("team1.env"), "--from-file",
        "cert=" + dir_.File("tls.pem")},
       "Secret 'team1-db' is updated successfully.\n",
       R"(PUT {"metadata":{"name":"team1-db"},"spec":{"cert":"-----BEGIN X-----\nAAAA\n-----END X-----\n","host":"db ","user":"app"}})"},
      {{"apply", "team1-db", "--from-file", dir_.File("tls.pem")},
       "Secret 'team1-db' is updated successfully.\n",
       R"(PUT {"metadata":{"name":"team1-db"},"spec":{"tls.pem":"-----BEGIN X-----\nAAAA\n-----END X-----\n"}})"},
  };
  for (const Case& c : cases) {
    service_->ClearRequests();
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    const auto requests = service_->requests();
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(requests.empty());
    // Only the last request counts, because apply on an existing secret sends a POST before the
    // PUT that carries the result.
    EXPECT_EQ(requests.back().method + " " + requests.back().body, c.method_and_body);
  }
  service_->ClearRequests();

  // The rows that name x.yaml show that the mix of flags is refused before the file is opened,
  // since no such file is made here. "=1" splits into an empty key and the value 1, so it fails as
  // a key, not as a malformed literal.
  const Refusal refusals[] = {
      {{"create"}, "Error: required flag(s) \"file\" not set\n"},
      {{"create", "team1-x"}, "Error: NAME needs --from-literal, --from-file or --from-env-file\n"},
      {{"update", "--from-literal", "a=b"},
       "Error: --from-literal, --from-file and --from-env-file need NAME\n"},
      {{"apply", "team1-x", "-f", "x.yaml"},
       "Error: -f cannot be given together with NAME, --from-literal, --from-file or "
       "--from-env-file\n"},
      {{"create", "-f", "x.yaml", "--from-literal", "a=b"},
       "Error: -f cannot be given together with NAME, --from-literal, --from-file or "
       "--from-env-file\n"},
      {{"create", "a", "b"}, "Error: accepts at most 1 arg(s), received 2\n"},
      {{"create", "team1-x", "--from-literal", "k=1", "--from-literal", "k=2"},
       "Error: key \"k\" is given twice\n"},
      {{"create", "team1-x", "--from-literal", "a/b=1"},
       "Error: invalid key \"a/b\": a key must be UTF-8 text, not empty, without \"/\" or control "
       "characters\n"},
      {{"create", "team1-x", "--from-literal", "=1"},
       "Error: invalid key \"\": a key must be UTF-8 text, not empty, without \"/\" or control "
       "characters\n"},
      {{"create", "team1-x", "--from-file", dir_.File("binary")},
       "Error: " + dir_.File("binary") + " is not UTF-8 text; binary values are not supported\n"},
      {{"create", "..", "--from-literal", "a=b"},
       "Error: invalid secret name \"..\": a name may not be \".\" or \"..\"\n"},
  };
  ExpectRefused(refusals);
  // The log was cleared after the successful rows, so it speaks for the refusals alone.
  EXPECT_EQ(Requests(), "");
}

}  // namespace
}  // namespace e2e
