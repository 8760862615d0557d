// Shell completion: `__complete` answers for command lines, object names fetched from the
// service, failures that offer nothing, and the bash script driven the way bash drives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sys/process.h"
#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using tests::support::ScriptedAnswer;

// The plural resource names under which objects are stored; they are also the last part of the
// request paths checked below.
constexpr const char* kPolicies = "secretstorepolicies";
constexpr const char* kSecrets = "keyvaluesecrets";

// Builds the smallest object the tests need, a name and an empty spec. The JSON library reads a
// brace list of string and value pairs as an object, which is why "name" sits in double braces.
nlohmann::ordered_json Named(const std::string& name) {
  return {{"metadata", {{"name", name}}}, {"spec", nlohmann::ordered_json::object()}};
}

class CompletionTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    for (const char* name : {"test-x", "other", "team1-db"})
      service_->Put(kNamespace, kPolicies, Named(name));
    for (const char* name : {"db-password", "api-key"})
      service_->Put(kNamespace, kSecrets, Named(name));
  }

  // Runs a bash script with the built `secret` first in PATH, in the test's home.
  RunResult Bash(const std::string& script,
                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const char* binary_dir = std::getenv("SECRET_BINARY_DIR");
    std::string bin = std::string(binary_dir != nullptr ? binary_dir : "build") + "/bin";
    if (std::getenv("SECRET_E2E_PLUGIN") != nullptr) {
      // A `secret` that runs the configured plugin command.
      bin = dir_.File("bin");
      std::filesystem::create_directories(bin);
      std::string wrapper = "#!/bin/sh\nexec";
      for (const std::string& word : PluginCommand()) wrapper += " '" + word + "'";
      EXPECT_TRUE(tests::common::WriteFile(bin + "/secret", wrapper + " \"$@\"\n"));
      std::filesystem::permissions(bin + "/secret", std::filesystem::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    platform::sys::ProcessOptions child;
    child.argv = {"bash", "--norc", "--noprofile", "-c", script};
    child.env = {{"HOME", dir_.path()},
                 {"QEL_CONFIG", config_},
                 {"QEL_CLI_LOG_LEVEL", ""},
                 {"NO_COLOR", "1"},
                 {"USERPROFILE", dir_.path()},
                 {"PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
    child.env.insert(child.env.end(), env.begin(), env.end());
    child.timeout = std::chrono::seconds(60);
    auto result = platform::sys::RunProcess(child);
    EXPECT_TRUE(result) << result.error().text();
    if (!result) return {};
    return {result->exit_code, result->out, result->err};
  }
};

TEST_F(CompletionTest, OffersCommandsFlagsValuesAndNames) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // Hidden built-ins (describe, info, lint, completion, ...) are never offered.
      {{"__complete", ""},
       "apply\tCreate or update secrets from files\ncreate\tCreate a secret\ndelete\tDelete a "
       "secret\ndiff\tShow the changes that apply would make to secrets\nget\tGet a "
       "secret\nhelp\tHelp about any command\n"
       "list\tList secrets\npolicy\tManage policies for secret-store\nrole\tManage roles for "
       "secret-store\n"
       "update\tUpdate a secret\n:4\n"},
      {{"__completeNoDesc", "policy", ""}, "apply\ncreate\ndelete\ndiff\nget\nlist\nupdate\n:4\n"},
      {{"__complete", "role", "l"}, "list\tList all roles configured in the secret-store\n:4\n"},
      // Inherited flags first, then the command's own.
      {{"__complete", "policy", "get", "--"},
       "--verbose\tSets the log level between 0 to 9 for this command invocation.\n"
       "--help\thelp for get\n"
       "--ignore-not-found\tSucceed, printing nothing, when the object does not exist\n"
       "--output\toutput format: json, yaml (default), name (bare names, one a line), "
       "jsonpath=TEMPLATE, "
       "jsonpath-file=PATH\n:4\n"},
      // The last letter of a group of short forms names the flag whose value is completed.
      {{"__complete", "get", "-yo", ""}, "json\nyaml\nname\njsonpath=\njsonpath-file=\n:4\n"},
      {{"__complete", "get", "--output", ""}, "json\nyaml\nname\njsonpath=\njsonpath-file=\n:4\n"},
      {{"__complete", "policy", "list", "-o", ""},
       "table\njson\nyaml\nname\njsonpath=\njsonpath-file=\n:4\n"},
      // A form that takes a value gets no blank after it; its value is the user's to type.
      {{"__complete", "list", "-o", "jsonp"}, "jsonpath=\njsonpath-file=\n:6\n"},
      {{"__complete", "get", "-o", "jsonpath={.spec"}, ":4\n"},
      {{"__complete", "role", "list", "--output=y"}, "yaml\n:4\n"},
      {{"__complete", "create", "-f", ""}, "yaml\nyml\n:8\n"},
      {{"__complete", "policy", "update", "--file", "pol"}, "yaml\nyml\n:8\n"},
      {{"__complete", "policy", "apply", "--dry-run="}, "client\nnone\n:4\n"},
      {{"__complete", "apply", "-o", ""}, "json\nyaml\n:4\n"},
      {{"__complete", "create", "--from-literal", ""}, ":4\n"},
      // Names come from the list answer, in its order, filtered by the partial word.
      {{"__complete", "policy", "get", "te"}, "team1-db\ntest-x\n:4\n"},
      {{"__complete", "policy", "delete", "--yes", ""}, "other\nteam1-db\ntest-x\n:4\n"},
      {{"__complete", "delete", ""}, "api-key\ndb-password\n:4\n"},
      {{"__complete", "get", "-o", "json", "db"}, "db-password\n:4\n"},
      {{"__complete", "role", "get", ""}, ":4\n"},
      // get and delete take one name: nothing more is offered, nothing is asked.
      {{"__complete", "policy", "get", "team1-db", ""}, ":4\n"},
      // A secret's update NAME names one that exists.
      {{"__complete", "update", "db"}, "db-password\n:4\n"},
  };
  for (const auto& c : cases) {
    // Log lines must never mix into the answer, whatever level the environment asks for.
    RunResult run = Run(c.args, "", {{"QEL_CLI_LOG_LEVEL", "9"}});
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_THAT(run.err, ::testing::StartsWith("Completion ended with directive: "));
  }
  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, PolicyPath());
  ASSERT_NE(requests[0].Header("Content-Type"), nullptr);
  EXPECT_EQ(requests[2].path, "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets");
  EXPECT_EQ(requests[4].path,
            "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstoreroles");
}

// Command lines the framework answers without candidates or with its own messages; no request
// reaches the service.
TEST_F(CompletionTest, AnswersCommandLinesAsTheFrameworkDoes) {
  const std::string plain = "Completion ended with directive: ShellCompDirectiveDefault\n";
  const std::string no_file = "Completion ended with directive: ShellCompDirectiveNoFileComp\n";
  const std::string policy_file =
      "YAML file containing the request body required for the policy. This field is mandatory.";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status = 0;
  } cases[] = {
      // The required --file is offered until it is given, and alone for a bare dash.
      // A secret's create takes -f or a new NAME: neither files nor names are offered.
      {{"__complete", "create", ""}, ":4\n", no_file},
      {{"__complete", "policy", "create", "-"},
       "--file\t" + policy_file + "\n-f\t" + policy_file + "\n:4\n",
       no_file},
      {{"__complete", "list", "--verbose=abc", ""},
       ":0\n",
       "[Debug] [Error] Error while parsing flags from args [--verbose=abc]: invalid argument "
       "\"abc\" for "
       "\"--verbose\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax\n" +
           plain},
      {{"__complete", "nosuch", ""},
       ":0\n",
       "[Debug] [Error] Unable to find a command for arguments: [nosuch]\n" + plain},
      {{"__complete", "policy", "get", "--nosuch=x"},
       ":0\n",
       "[Debug] [Error] Subcommand 'get' does not support flag 'nosuch'\n" + plain},
      {{"__complete", "policy", "get", "-h", ""}, ":4\n", no_file},
      {{"--verbose", "1", "__complete", "role", "u"},
       "update\tUpdate a role for secret-store\n:4\n",
       no_file},
      // An empty word is an argument of the command found so far.
      {{"__complete", "", "policy", "l"}, ":0\n", plain},
      {{"__complete"},
       "",
       "Error: requires at least 1 arg(s), only received 0\n"
       "Usage:\n  qel secret __complete [command-line]\n\n"
       "Aliases:\n  __complete, __completeNoDesc\n\n"
       "Flags:\n  -h, --help   help for __complete\n\n"
       "Global Flags:\n      --verbose int32   Sets the log level between 0 to 9 for this command "
       "invocation.\n\n",
       1},
  };
  for (const auto& c : cases) {
    RunResult run = Run(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CompletionTest, FailuresOfferNothingAndPrintOnlyTheDirective) {
  struct Case {
    const char* what;
    std::optional<ScriptedAnswer> answer;
    std::optional<tests::support::ContextOptions> context;
  };
  tests::support::ContextOptions unreachable = DefaultContext();
  unreachable.endpoint = "https://127.0.0.1:1";
  tests::support::ContextOptions no_namespace = DefaultContext();
  no_namespace.namespace_name.reset();
  const Case cases[] = {
      {"failure status", ScriptedAnswer{500, R"({"message":"boom"})"}, std::nullopt},
      {"not found", ScriptedAnswer{404, ""}, std::nullopt},
      {"not JSON", ScriptedAnswer{200, "<html>"}, std::nullopt},
      {"item without a name", ScriptedAnswer{200, R"({"items":[{"metadata":{}}]})"}, std::nullopt},
      {"service unreachable", std::nullopt, unreachable},
      {"no namespace", std::nullopt, no_namespace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseContexts({c.context.value_or(DefaultContext())});
    if (c.answer) service_->Script(*c.answer);
    RunResult run = Run({"__complete", "policy", "get", ""}, "", {{"QEL_CLI_LOG_LEVEL", "9"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ":1\n");
    EXPECT_EQ(run.err, "Completion ended with directive: ShellCompDirectiveError\n");
  }
  // Standard output carries the answer alone; why there are no names goes to standard error, as
  // for every command.
  UseContexts({});
  RunResult none = Run({"__complete", "delete", ""});
  EXPECT_EQ(none.out, ":1\n");
  EXPECT_EQ(
      none.err,
      "[!] the client configuration " + config_ +
          " sets no current context\nCompletion ended with directive: ShellCompDirectiveError\n");
}

// A list answer with no "items" counts as an empty list and gives directive 4, whereas an item
// lacking a name, tested above, is an error and gives 1.
TEST_F(CompletionTest, AnswerWithoutItemsOffersNoNames) {
  service_->Script({200, R"({"kind":"List"})"});
  EXPECT_EQ(Run({"__complete", "get", ""}).out, ":4\n");
}

TEST_F(CompletionTest, BashScriptCompletesThroughThePlugin) {
  // Request files for --file: only YAML files and folders are offered.
  const std::string work = dir_.File("work");
  ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((work + "/sub").c_str(), 0700), 0);
  for (const char* name : {"a.yaml", "b.yml", "c.json"})
    ASSERT_TRUE(tests::common::WriteFile(work + "/" + name, ""));

  // Each line sets up what bash hands a completion function: the line up to the cursor and its
  // words, split at "=" as bash's word breaks do.
  const std::string script = R"SH(
source <(secret completion bash) || exit 9
complete -p secret
try() {
  COMP_LINE="$1"; shift
  COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_POINT=${#COMP_LINE}; COMPREPLY=()
  __secret_complete secret "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  echo "$COMP_LINE|$(printf '%s,' "${COMPREPLY[@]}")"
}
cd "$HOME/work" || exit 8
try "secret policy g" secret policy g
try "secret " secret ""
try "secret policy get te" secret policy get te
try "secret delete " secret delete ""
try "secret list --output=" secret list --output =
try "secret get --output j" secret get --output j
try "secret policy create -f " secret policy create -f ""
try "secret policy apply -f " secret policy apply -f ""
try "secret diff -R -f s" secret diff -R -f s
try "secret apply -f=sub/" secret apply -f = sub/
)SH";
  RunResult run = Bash(script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "complete -F __secret_complete secret\n"
            "secret policy g|get,\n"
            "secret |apply,create,delete,diff,get,help,list,policy,role,update,\n"
            "secret policy get te|team1-db,test-x,\n"
            "secret delete |api-key,db-password,\n"
            "secret list --output=|=table,=json,=yaml,=name,=jsonpath=,=jsonpath-file=,\n"
            "secret get --output j|json,jsonpath=,jsonpath-file=,\n"
            "secret policy create -f |a.yaml,b.yml,sub,\n"
            // apply and diff take folders, JSON files and standard input too.
            "secret policy apply -f |-,a.yaml,b.yml,c.json,sub/,\n"
            "secret diff -R -f s|sub/,\n"
            "secret apply -f=sub/|,\n");
}

// Completion is left out of the root help but still works when called by name, and its own help is
// where the loading commands are told.
TEST_F(CompletionTest, CompletionStaysHiddenAndItsHelpTellsHowToLoadIt) {
  RunResult root = Run({"--help"});
  EXPECT_EQ(root.status, 0);
  EXPECT_THAT(root.out, ::testing::Not(HasSubstr("completion")));

  RunResult group = Run({"completion", "--help"});
  EXPECT_EQ(group.status, 0) << group.err;
  EXPECT_THAT(group.out, HasSubstr("source <(secret completion bash)"));
  EXPECT_THAT(group.out, HasSubstr("the CLI's completion script"));
  // The loading line differs by shell, so each shell's help is checked for its own.
  const std::pair<const char*, const char*> shells[] = {
      {"bash", "source <(secret completion bash)"},
      {"zsh", "source <(secret completion zsh)"},
      {"fish", "secret completion fish | source"},
      {"powershell", "secret completion powershell | Out-String | Invoke-Expression"},
  };
  for (const auto& [shell, loading] : shells) {
    RunResult help = Run({"completion", shell, "--help"});
    EXPECT_EQ(help.status, 0) << shell;
    EXPECT_THAT(help.out, HasSubstr(loading)) << shell;
    EXPECT_THAT(help.out, HasSubstr("calling \"secret __complete\"")) << shell;
  }
  // The bash script asks through the variant without descriptions, as the plain candidates in the
  // test above reflect.
  RunResult script = Run({"completion", "bash"});
  EXPECT_EQ(script.status, 0);
  EXPECT_THAT(script.out, HasSubstr("__completeNoDesc"));
}

}  // namespace
}  // namespace e2e
