// What scripts read: one value by a JSONPath template, names one a line, the table without its
// header, and a missing object taken as done.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/common/files.h"
#include "tests/e2e/plugin_fixture.h"

namespace e2e {
namespace {

using tests::support::ScriptedAnswer;

constexpr const char* kSecret =
    R"({"apiVersion":"secretstore.qel.io/v1alpha1","kind":"KeyValueSecret",)"
    R"("metadata":{"name":"team1-db","namespace":"team1"},)"
    R"("spec":{"username":"app","password":"s3cr&t pass","port":5432,)"
    R"("id":9007199254740993}})";
// Two paths, one with two capabilities and one with a single one, give a range template something
// to repeat and to join.
constexpr const char* kPolicy =
    R"({"metadata":{"name":"team1-readers"},"spec":{"paths":[)"
    R"({"path":"secret/data/team1/app/*","capabilities":["read","list"]},)"
    R"({"path":"secret/data/team1/db","capabilities":["deny"]}]}})";

// team1-api has an empty spec, so templates and filters also meet an object without the field they
// name. It is stored second but listed first.
class ScriptingTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    service_->Put(kNamespace, "keyvaluesecrets", nlohmann::ordered_json::parse(kSecret));
    service_->Put(kNamespace, "keyvaluesecrets",
                  nlohmann::ordered_json::parse(R"({"metadata":{"name":"team1-api"},"spec":{}})"));
    service_->Put(kNamespace, "secretstorepolicies", nlohmann::ordered_json::parse(kPolicy));
  }
};

TEST_F(ScriptingTest, FormsPrintOnlyWhatIsAskedFor) {
  // The file has no line break at its end, and neither has the expected output: a template prints
  // just what it says.
  const std::string file = RequestFile("names.jsonpath", "{.metadata.name}:{.spec.port}");
  // A missing field gives an empty text, not an error: the id, a blank and a missing field print
  // "9007199254740993 " with the blank kept. Several matches are joined by blanks, as in "read
  // list". With --ignore-not-found a missing object prints nothing, even when a template is given.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"get", "team1-db", "-o", "jsonpath={.spec.password}"}, "s3cr&t pass"},
      {{"get", "team1-db", "-o", "JSONPath={.spec.id} {.spec.missing}"}, "9007199254740993 "},
      {{"get", "team1-db", "-o", "jsonpath-file=" + file}, "team1-db:5432"},
      {{"get", "team1-db", "-o", "name"}, "team1-db\n"},
      {{"policy", "get", "team1-readers", "--output",
        R"(jsonpath={range .spec.paths[*]}{.path}={.capabilities[*]}{"\n"}{end})"},
       "secret/data/team1/app/*=read list\nsecret/data/team1/db=deny\n"},
      {{"list", "-o", R"(jsonpath={range .items[*]}{.metadata.name}{"\n"}{end})"},
       "team1-api\nteam1-db\n"},
      {{"list", "-o", "jsonpath={.items[?(@.spec.port==5432)].metadata.name}"}, "team1-db"},
      {{"list", "-o", "name"}, "team1-api\nteam1-db\n"},
      {{"list", "--no-headers"}, "team1-api\nteam1-db\n"},
      {{"policy", "list", "--no-headers", "-o", "table"}, "team1-readers\n"},
      {{"get", "nope", "--ignore-not-found"}, ""},
      {{"get", "nope", "--ignore-not-found", "-o", "jsonpath={.spec}"}, ""},
      {{"delete", "nope", "--yes", "--ignore-not-found"}, ""},
  };
  for (const auto& c : cases) {
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0) << c.args.back() << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, "") << c.args.back();
  }
}

// Output must be all or nothing. In the last case team1-api comes first and has no port, so its
// name is already rendered when the number 5432 of team1-db fails the index; still nothing may be
// printed.
TEST_F(ScriptingTest, TemplateErrorsPrintNoData) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    // Tells the two kinds of failure apart: a template that is malformed, empty or unreadable is
    // refused before a request is sent, while one that does not fit the data can fail only after
    // the answer.
    bool sent;
  } cases[] = {
      {{"get", "team1-db", "-o", "jsonpath={.spec[0]"},
       "Error: error parsing jsonpath {.spec[0], unclosed action\n",
       false},
      {{"list", "-o", "jsonpath="},
       "Error: template format specified but no template given\n",
       false},
      {{"get", "team1-db", "-o", "jsonpath-file=" + dir_.path() + "/missing"},
       "Error: error reading jsonpath-file " + dir_.path() + "/missing: ",
       false},
      // Evaluated whole before anything is printed; the reason shows no value.
      {{"get", "team1-db", "-o", "jsonpath={.metadata.name}{.spec[?(@.x)]}"},
       "Error: error executing jsonpath \"{.metadata.name}{.spec[?(@.x)]}\": object at .spec is "
       "not array or slice and cannot be filtered\n",
       true},
      {{"list", "-o", "jsonpath={range .items[*]}{.metadata.name}{.spec.port[0]}{end}"},
       "Error: error executing jsonpath \"{range .items[*]}{.metadata.name}{.spec.port[0]}{end}\": "
       "number at .spec.port is not array or slice\n",
       true},
  };
  for (const auto& c : cases) {
    // Without this the check for an empty record would see the requests of SetUp's successors, the
    // earlier cases.
    service_->ClearRequests();
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    // Only the start is compared, because the message for a missing file ends with the system's
    // own reason.
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    // The messages may name fields and types but not show the stored password.
    EXPECT_EQ(run.err.find("s3cr&t"), std::string::npos) << run.err;
    EXPECT_EQ(service_->requests().empty(), !c.sent) << c.args.back();
  }
}

TEST_F(ScriptingTest, IgnoreNotFoundTakesOnlyA404AsDone) {
  // Asked first, as always; after a yes the missing object is no failure.
  RunResult asked = Run({"delete", "nope", "--ignore-not-found"}, "y\n");
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out, "Are you sure you want to delete the secret 'nope'? [y/N]: ");
  EXPECT_EQ(asked.err, "");

  RunResult logged = Run({"role", "get", "nope", "--ignore-not-found", "--verbose", "4"});
  EXPECT_EQ(logged.status, 0);
  EXPECT_EQ(logged.out, "");
  // The trace shows that the service was asked and did answer 404, so the silent success does not
  // come from skipping the request.
  EXPECT_NE(logged.err.find("404 Not Found"), std::string::npos) << logged.err;

  // team1-db exists, so the failure is due to the scripted status alone. The flag covers neither
  // 500 nor, below, 403.
  service_->Script(ScriptedAnswer{500, "{}"});
  RunResult failed = Run({"get", "team1-db", "--ignore-not-found"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Error: failed to get secret: 500 Internal Server Error\n");
  service_->Script(ScriptedAnswer{403, "{}"});
  RunResult refused = Run({"policy", "delete", "team1-readers", "-y", "--ignore-not-found"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "[x] failed to delete policy: 403 Forbidden\n");
  // Without the flag a 404 fails as before.
  RunResult missing = Run({"delete", "nope", "--yes"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "[x] failed to delete secret: 404 Not Found\n    keyvaluesecrets \"nope\" not found\n");
}

// A line break inside a name is printed as the two characters \n, so two names stay two lines and
// a script can split on line breaks.
TEST_F(ScriptingTest, NamesAreOneALine) {
  service_->Script(ScriptedAnswer{
      200, R"({"items":[{"metadata":{"name":"a\nb"}},{"metadata":{"name":"c\u001b[2J"}}]})"});
  RunResult run = Run({"list", "-o", "name"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "a\\nb\nc\\x1b[2J\n");
  // Without the header a list that lacks items prints nothing at all, not the empty line that the
  // table shows under NAME.
  service_->Script(ScriptedAnswer{200, R"({"kind":"List"})"});
  RunResult none = Run({"role", "list", "--no-headers"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
  // An object without a name is an error, since an empty line could be taken for a name.
  service_->Script(ScriptedAnswer{200, R"({"metadata":{"labels":{}}})"});
  RunResult unnamed = Run({"get", "x", "-o", "name"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.out, "");
  EXPECT_EQ(unnamed.err, "Error: failed to get secret: the answer has no text metadata.name\n");
}

}  // namespace
}  // namespace e2e
