/*
 * Runs the name rule and the policy and role checks over tables of documents and compares the
 * exact error text, where "" stands for success. Small builders make the documents, and Outcome
 * turns each result into text. The fixture captures the log, so the last test can also check which
 * lines appear at which verbosity and in what order.
 */
#include "cmd/plugin/secret/common/validation.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/plugin/secret/common/documents.h"
#include "pluginruntime/log/log.h"
#include "tests/common/scoped_env.h"

namespace secret {
namespace {

namespace log = pluginruntime::log;
using Capabilities = std::optional<std::vector<std::string>>;
using Paths = std::optional<std::vector<PolicyPath>>;

// The error's text, or "" for success.
std::string Outcome(const platform::Result<void>& result) {
  return result ? "" : result.error().text();
}

class Validation : public testing::Test {
 protected:
  // The log defaults are process-wide, so they are reset before the callbacks are set and again in
  // TearDown, as the callbacks write into members of this fixture.
  void SetUp() override {
    log::ResetDefaultsForTesting();
    log::DefaultWriter().SetStdout([this](std::string_view s) { out_ += s; });
    log::DefaultWriter().SetStderr([this](std::string_view s) { err_ += s; });
  }
  void TearDown() override { log::ResetDefaultsForTesting(); }

  // Unsets the variable for the length of the test, so a level set in the caller's environment
  // cannot change what is logged. As a member it takes effect before SetUp runs.
  tests::common::ScopedEnv level_{"QEL_CLI_LOG_LEVEL", std::nullopt};
  std::string out_;
  std::string err_;
};

TEST_F(Validation, NameRule) {
  struct Case {
    std::string name;
    std::string ns;
    bool passes;
  };
  // The last cases fix how far the underscore rule goes. For "team1__" the shortened form is
  // "team1_", so that name passes, while "team1" would need two underscores taken off and fails.
  const Case cases[] = {
      {"team1-db", "team1", true},
      {"team1", "team1", true},
      {"team10", "team1", true},  // no separator is required after the namespace
      {"db", "team1", false},
      {"Team1-db", "team1", false},
      {" team1-db", "team1", false},
      {"", "team1", false},
      {"team", "team1", false},
      {"team1", "team1_", true},  // the namespace without its trailing "_"
      {"team1_db", "team1_", true},
      {"team1x", "team1_", false},
      {"team", "team1__", false},
      {"team1_", "team1__", true},
      {"team1", "team1__", false},  // only one "_" comes off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.ns);
    EXPECT_EQ(Outcome(ValidateName(c.name, c.ns)),
              c.passes ? "" : "name must be prefixed with namespace '" + c.ns + "'");
  }
}

PolicyPath Path(std::string path, Capabilities capabilities) {
  return PolicyPath{.path = std::move(path), .capabilities = std::move(capabilities)};
}

// Passing std::nullopt for the paths stands for a document without the field, which is a different
// input from an empty list; the checks must answer both alike.
SecretStorePolicyYAML Policy(std::string name, Paths paths) {
  SecretStorePolicyYAML policy;
  policy.metadata.name = std::move(name);
  policy.spec.paths = std::move(paths);
  return policy;
}

TEST_F(Validation, Policy) {
  // This path uses every allowed capability and passes all checks. In first place it moves the
  // faulty path to index 1, which shows that the message reports the entry's real index.
  const PolicyPath good =
      Path("secret/data/team1/db", std::vector<std::string>{"read", "list", "deny"});
  const std::string wrong_name =
      "policy name validation failed: name must be prefixed with namespace 'team1'";
  struct Case {
    std::string name;
    SecretStorePolicyYAML policy;
    std::string error;
  };
  // Blanks are treated differently from field to field. A name of nothing but blanks, Unicode ones
  // included, counts as missing, but " team1-db" is checked as written and fails. Paths are
  // trimmed before the check, and messages quote the trimmed form. Capabilities are not trimmed at
  // all. Dots matter only as a whole segment, so "a..b", ".x" and "y." pass.
  const Case cases[] = {
      {"valid", Policy("team1-db", std::vector{good}), ""},
      {"name equal to the namespace", Policy("team1", std::vector{good}), ""},
      {"name with a longer namespace's prefix", Policy("team10", std::vector{good}), ""},
      {"name outside the namespace", Policy("db", std::vector{good}), wrong_name},
      {"name checked as written", Policy(" team1-db", std::vector{good}), wrong_name},
      {"empty name", Policy("", std::vector{good}), "policy name missing in metadata"},
      {"blank name", Policy(" \t\n", std::vector{good}), "policy name missing in metadata"},
      {"Unicode blank name", Policy("\u3000\u00a0", std::vector{good}),
       "policy name missing in metadata"},
      {"empty document", SecretStorePolicyYAML{}, "policy name missing in metadata"},
      {"no paths", Policy("team1-db", std::nullopt),
       "policy must have at least one path in spec.paths"},
      {"empty paths", Policy("team1-db", std::vector<PolicyPath>{}),
       "policy must have at least one path in spec.paths"},
      {"second path blank", Policy("team1-db", std::vector{good, Path(" \t", {{"read"}})}),
       "policy must have at least one path in spec.paths[1]"},
      {"path in another namespace",
       Policy("team1-db", std::vector{Path("secret/data/team2/db", {{"read"}})}),
       R"(path "secret/data/team2/db" must start with "secret/data/team1")"},
      {"path of a longer namespace",
       Policy("team1-db", std::vector{Path("secret/data/team10/db", {{"read"}})}), ""},
      {"path trimmed before the check",
       Policy("team1-db", std::vector{Path("  secret/data/team1/db\n", {{"read"}})}), ""},
      {"path quoted with escapes",
       Policy("team1-db", std::vector{Path(" kv/\"x\"\t\\ ", {{"read"}})}),
       R"(path "kv/\"x\"\t\\" must start with "secret/data/team1")"},
      {"a .. segment",
       Policy("team1-db", std::vector{Path("secret/data/team1/../team2/x", {{"read"}})}),
       R"(path "secret/data/team1/../team2/x" holds a ".." segment)"},
      {"a . segment", Policy("team1-db", std::vector{Path("secret/data/team1/./x", {{"read"}})}),
       R"(path "secret/data/team1/./x" holds a "." segment)"},
      {"a .. segment at the end",
       Policy("team1-db", std::vector{good, Path("secret/data/team1/..", {{"read"}})}),
       R"(path "secret/data/team1/.." holds a ".." segment)"},
      {"dots inside a segment",
       Policy("team1-db", std::vector{Path("secret/data/team1/a..b/.x/y.", {{"read"}})}), ""},
      {"no capabilities",
       Policy("team1-db", std::vector{Path("secret/data/team1/db", std::nullopt)}),
       "policy must have at least one capability in spec.paths[0]"},
      {"empty capabilities",
       Policy("team1-db",
              std::vector{good, Path("secret/data/team1/x", std::vector<std::string>{})}),
       "policy must have at least one capability in spec.paths[1]"},
      {"capability in capitals",
       Policy("team1-db", std::vector{good, Path("secret/data/team1/x", {{"read", "READ"}})}),
       R"(invalid capability "READ" in spec.paths[1]; only 'read', 'list', 'deny' are allowed)"},
      {"unknown capability",
       Policy("team1-db", std::vector{Path("secret/data/team1/x", {{"write"}})}),
       R"(invalid capability "write" in spec.paths[0]; only 'read', 'list', 'deny' are allowed)"},
      {"capability not trimmed",
       Policy("team1-db", std::vector{Path("secret/data/team1/x", {{"read "}})}),
       R"(invalid capability "read " in spec.paths[0]; only 'read', 'list', 'deny' are allowed)"},
      {"first failure wins",
       Policy("team1-db", std::vector{Path("secret/data/team1/x", {{"write"}}), Path("", {})}),
       R"(invalid capability "write" in spec.paths[0]; only 'read', 'list', 'deny' are allowed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Outcome(c.policy.ValidatePolicy("team1")), c.error);
  }

  // With namespace "team1_" the name "team1" passes through the underscore rule, but paths have no
  // such exception: they must begin with "secret/data/team1_", underscore included.
  EXPECT_EQ(Outcome(Policy("team1", std::vector{Path("secret/data/team1_/db", {{"read"}})})
                        .ValidatePolicy("team1_")),
            "");
}

// A caller can tell a name failure by its cause, which holds ValidateName's own error; the other
// failures are made on the spot and have none. The first policy lacks paths too, yet fails on its
// name, because that is checked first.
TEST_F(Validation, OnlyNameFailuresCarryACause) {
  auto name = Policy("db", std::nullopt).ValidatePolicy("team1");
  ASSERT_FALSE(name);
  // Asserted, because the next line dereferences the cause.
  ASSERT_NE(name.error().cause(), nullptr);
  EXPECT_EQ(name.error().cause()->text(), "name must be prefixed with namespace 'team1'");

  auto paths = Policy("team1-db", std::nullopt).ValidatePolicy("team1");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().cause(), nullptr);
}

SecretStoreRoleYAML Role(std::string name) {
  SecretStoreRoleYAML role;
  role.metadata.name = std::move(name);
  return role;
}

TEST_F(Validation, Role) {
  struct Case {
    std::string name;
    std::string ns;
    std::string error;
  };
  // " team1-db\t" passes here although a policy with a leading blank in its name fails, since
  // ValidateRole trims first. U+2003 is a Unicode space, so a name made of it and plain blanks is
  // missing and not merely wrong.
  const Case cases[] = {
      {"team1-db", "team1", ""},
      {" team1-db\t", "team1", ""},  // trimmed before the name rule
      {"team1", "team1_", ""},
      {"db", "team1", "role name validation failed: name must be prefixed with namespace 'team1'"},
      {" db ", "team1",
       "role name validation failed: name must be prefixed with namespace 'team1'"},
      {"", "team1", "role name missing in metadata"},
      {"  \u2003", "team1", "role name missing in metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Outcome(Role(c.name).ValidateRole(c.ns)), c.error);
  }
}

TEST_F(Validation, TracesAndFailuresReachTheLog) {
  // At level 9 both traces and failures are written. The expected text has the cause before the
  // wrapping message, since ValidateName logs its failure before ValidatePolicy adds to it.
  log::SetVerbosity(9);
  EXPECT_FALSE(Policy("db", std::nullopt).ValidatePolicy("team1"));
  // Traces and failures alike go to standard error, in the order they were made.
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "[ValidatePolicy] namespace: team1\n[ValidateName] name: db, namespace: team1\n"
            "[x] name must be prefixed with namespace 'team1'\n"
            "[x] policy name validation failed: name must be prefixed with namespace 'team1'\n");

  err_.clear();
  // The second trace line shows "team1-db" without blanks, which proves that the trimmed name is
  // what reaches ValidateName.
  EXPECT_TRUE(Role(" team1-db ").ValidateRole("team1"));
  EXPECT_EQ(err_,
            "[ValidateRole] namespace: team1\n[ValidateName] name: team1-db, namespace: team1\n");
  EXPECT_EQ(out_, "");
  err_.clear();

  out_.clear();
  // Level 4 is the lowest that still shows failures: the traces are gone and the "[x]" line
  // remains.
  log::SetVerbosity(4);
  EXPECT_FALSE(Policy("team1-db", std::vector{Path("secret/data/team1/x", {{"write"}})})
                   .ValidatePolicy("team1"));
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "[x] invalid capability \"write\" in spec.paths[0]; only 'read', 'list', 'deny' are "
            "allowed\n");

  err_.clear();
  // One level lower the log stays empty, but the check itself still fails, so the result does not
  // depend on the verbosity.
  log::SetVerbosity(3);
  EXPECT_FALSE(Role("").ValidateRole("team1"));
  EXPECT_EQ(err_, "");
}

}  // namespace
}  // namespace secret
