/*
 * Exercises the request document loaders through real files: each test writes YAML into a private
 * directory, loads it as a policy, role or secret, and compares the JSON body or the error text.
 * The Documents fixture carries this path: Write puts the text on disk, and Load picks the loader
 * and folds success and failure into one string that a table of cases can compare. The fixture
 * also redirects the process-wide log into out_ and err_, so warnings and traces are checked as
 * exact text. Both buffers only grow, so a test that checks several loads separately clears err_
 * between them.
 */
#include "cmd/plugin/secret/common/documents.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/plugin/secret/common/validation.h"
#include "pluginruntime/log/log.h"
#include "tests/common/files.h"
#include "tests/common/scoped_env.h"

namespace secret {
namespace {

namespace fs = std::filesystem;
namespace log = pluginruntime::log;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Ten levels of ten aliases each: a few hundred bytes that expand to 10^10 nodes.
std::string AliasBomb() {
  // The base list holds ten plain scalars; each later level multiplies the count by ten. Level b
  // stands for 100 scalars and level c for 1000, so the text stays short while its expansion does
  // not. A reader has to count aliases as it expands them rather than judge the file by its size.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level refers to the anchor one letter before it, so 'b' gives `b: &b [*a, *a, ...]`.
  // Anchors must be defined before they are used, hence the ascending order. `level - 1` is an
  // int, and without the cast back to char fmt would print 97 instead of a.
  for (char level = 'b'; level <= 'k'; ++level) {
    bomb += fmt::format("{0}: &{0} [*{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}]\n",
                        level, static_cast<char>(level - 1));
  }
  return bomb;
}

// A private directory for request files, removed with everything in it; the log console captured.
class Documents : public testing::Test {
 protected:
  // The reset comes first so that verbosity and sinks left by an earlier test do not carry over.
  // The sinks capture `this` and append to members of the fixture, so they must not be called once
  // it is gone; TearDown resets the log while out_ and err_ still exist.
  void SetUp() override {
    log::ResetDefaultsForTesting();
    log::DefaultWriter().SetStdout([this](std::string_view s) { out_ += s; });
    log::DefaultWriter().SetStderr([this](std::string_view s) { err_ += s; });
  }
  void TearDown() override { log::ResetDefaultsForTesting(); }

  // With the default name each call overwrites the file of the call before and returns the same
  // path, so a test that needs several files at once must name them. Binary mode keeps the bytes
  // as given, which the cases with control bytes rely on. The stream is a temporary, closed at the
  // end of its statement, so the content is on disk before the path is returned.
  std::string Write(const std::string& content, const std::string& name = "request.yaml") {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Loads with the loader of the kind: the body, or "error: " and the error's text.
  std::string Load(const std::string& kind, const std::string& path) {
    // Generic because the three loaders return Results of different document types; only `body`
    // and `error()` are needed from each. A body starts with "{", so it cannot be mistaken for the
    // "error: " form.
    auto show = [](const auto& loaded) -> std::string {
      return loaded ? loaded->body : "error: " + loaded.error().text();
    };
    if (kind == "policy") return show(LoadPolicyYAML(path));
    if (kind == "role") return show(LoadRoleYAML(path));
    if (kind == "secret") return show(LoadRequestPayload(path));
    // A mistyped kind in a case table fails the test by itself, even if the caller's own
    // comparison would accept the empty string.
    ADD_FAILURE() << "unknown kind " << kind;
    return "";
  }

  // Declared before dir_, which is initialised from it; members are built in the order of
  // declaration.
  tests::common::TempDir scratch_;
  fs::path dir_ = scratch_.path();
  // Member initialisers run before SetUp, so the variable is already overridden when SetUp resets
  // the log defaults. A level set in the developer's shell would otherwise be able to add lines to
  // err_, which many tests compare in full.
  tests::common::ScopedEnv level_{"QEL_CLI_LOG_LEVEL", std::nullopt};
  std::string out_;
  std::string err_;
};

// Runs the shared cases, one JSON object per line, with `name`, `kind`, `input` and either `body`
// or `error`. A body must match byte for byte. For an error only the stage is checked: "parse"
// expects the parse message with the file's path, and any other value expects the encoding
// message, which names no file.
TEST_F(Documents, ConformanceCases) {
  const char* source = std::getenv("SECRET_SOURCE_DIR");
  // An ASSERT, not an EXPECT: the next statement builds a path from this pointer, which must not
  // be null.
  ASSERT_NE(source, nullptr) << "SECRET_SOURCE_DIR is not set";
  std::ifstream cases(fs::path(source) / "tests/data/document_cases.jsonl");
  ASSERT_TRUE(cases) << "cannot open the document cases";

  int count = 0;
  for (std::string line; std::getline(cases, line);) {
    if (line.empty()) continue;
    ++count;
    const nlohmann::json c = nlohmann::json::parse(line);
    SCOPED_TRACE(c.at("name").get<std::string>());
    const std::string path = Write(c.at("input").get<std::string>());
    const std::string got = Load(c.at("kind").get<std::string>(), path);
    if (c.contains("body")) {
      EXPECT_EQ(got, c.at("body").get<std::string>());
    } else if (c.at("error") == "parse") {
      EXPECT_THAT(got, StartsWith("error: failed to parse YAML file " + path + ": "));
    } else {
      EXPECT_THAT(got, StartsWith("error: failed to encode request body to JSON: "));
    }
  }
  // A file that opens but holds no cases would otherwise pass without checking anything.
  EXPECT_GT(count, 0);
}

// The rules the body follows beyond what the conformance cases show on their own.
TEST_F(Documents, Bodies) {
  struct Case {
    std::string name;
    std::string kind;
    std::string input;
    std::string body;
  };
  // Bodies are compared as whole strings, so field order, key order and number spelling all count.
  // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold, so it would come back as
  // ...992 if it passed through one. 18446744073709551615 is the largest unsigned 64-bit value;
  // larger decimal integers keep all their digits, losing only a plus sign, leading zeros and
  // underscores, while a hex one that large is sent as text. In byte order "Z" (0x5A) precedes "a"
  // (0x61), and "é" (0xC3 0xA9) follows "z".
  const Case cases[] = {
      {"empty lists stay lists", "role", "spec:\n  policies: []\n  ttl: 30m\n",
       R"({"apiVersion":"","kind":"","metadata":{"name":""},"spec":{"name":"","policies":[],"serviceAccounts":null,"namespaces":null,"ttl":"30m"}})"},
      {"paths and capabilities not given", "policy", "spec:\n  paths:\n    - path: p\n",
       R"({"apiVersion":"","kind":"","metadata":{"name":""},"spec":{"paths":[{"path":"p","capabilities":null}]}})"},
      {"any scalar fills a text field as written", "policy",
       "apiVersion: 1.0\nmetadata:\n  name: 2024-01-01\n",
       R"({"apiVersion":"1.0","kind":"","metadata":{"name":"2024-01-01"},"spec":{"paths":null}})"},
      {"secret keeps only metadata and spec", "secret",
       "apiVersion: v1\nkind: KeyValueSecret\nmetadata: {}\nextra: 1\n",
       R"({"metadata":{},"spec":null})"},
      {"scalar types", "secret",
       "spec:\n  plain: 42\n  quoted: \"42\"\n  date: 2024-01-01\n  qdate: '2024-01-01'\n  f: 1.5\n"
       "  big: 18446744073709551615\n  neg: -9223372036854775808\n  hex: 0x1F\n  yes: true\n  "
       "none: ~\n  str: !!str 7\n",
       R"({"metadata":null,"spec":{"big":18446744073709551615,"date":"2024-01-01T00:00:00Z","f":1.5,"hex":31,"neg":-9223372036854775808,"none":null,"plain":42,"qdate":"2024-01-01","quoted":"42","str":"7","yes":true}})"},
      {"integers beyond 64 bits stay exact", "secret",
       "spec:\n  big: 12345678901234567890123\n  neg: -12345678901234567890123\n  plus: "
       "+0012345678901234567890123\n"
       "  under: 1_000_000_000_000_000_000_000\n  list: [9007199254740993, 18446744073709551616, "
       "-18446744073709551615]\n"
       "  f: 12345678901234567890123.0\n  hex: 0x1FFFFFFFFFFFFFFFFF\n",
       R"({"metadata":null,"spec":{"big":12345678901234567890123,"f":1.2345678901234568e+22,"hex":"0x1FFFFFFFFFFFFFFFFF",)"
       R"("list":[9007199254740993,18446744073709551616,-18446744073709551615],"neg":-12345678901234567890123,"plus":12345678901234567890123,)"
       R"("under":1000000000000000000000}})"},
      {"a JSON document keeps its integers exact", "secret",
       R"({"metadata": {"name": "n"}, "spec": {"a": 9007199254740993, "b": -12345678901234567890123, "c": 1e3}})",
       R"({"metadata":{"name":"n"},"spec":{"a":9007199254740993,"b":-12345678901234567890123,"c":1000}})"},
      {"keys sorted by byte order at every depth", "secret",
       "spec:\n  b: {z: 1, \"Z\": 2, é: 3, a: [{y: 1, x: 2}]}\n  a: 0\n  B: 0\n",
       R"({"metadata":null,"spec":{"B":0,"a":0,"b":{"Z":2,"a":[{"x":2,"y":1}],"z":1,"é":3}}})"},
      {"top-level keys are text as written", "secret", "spec:\n  1: one\n  true: yes\n  ~: tilde\n",
       R"({"metadata":null,"spec":{"1":"one","true":"yes","~":"tilde"}})"},
      {"quoted nested keys are text", "secret", "spec:\n  m:\n    \"1\": one\n",
       R"({"metadata":null,"spec":{"m":{"1":"one"}}})"},
      {"HTML characters escaped", "secret", "spec:\n  k: \"<a & b>\"\n",
       R"({"metadata":null,"spec":{"k":"\u003ca \u0026 b\u003e"}})"},
      {"aliases expanded", "secret", "metadata: &m {name: x}\nspec:\n  copy: *m\n",
       R"({"metadata":{"name":"x"},"spec":{"copy":{"name":"x"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.kind, Write(c.input)), c.body);
  }
}

// The first document with content is read; the rest only draws a warning, whatever it holds.
TEST_F(Documents, FirstDocumentWithContent) {
  const std::string bomb = AliasBomb();
  struct Case {
    std::string name;
    std::string kind;
    std::string input;
    std::string body;  // empty: the file holds no document
    bool warned;
  };
  // Markers, blanks and comments are not content: before the first document they are skipped, and
  // after it they draw no warning. Anything else after it draws exactly one, even an unclosed
  // list, refused bytes or the alias bomb, each of which would fail the load if it stood first.
  const Case cases[] = {
      {"empty policy file", "policy", "", "", false},
      {"empty secret file", "secret", "", "", false},
      {"comments only", "role", "# nothing here\n", "", false},
      {"blanks and markers only", "secret", "\n  \n---\n...\n--- # none\n", "", false},
      {"only the first document", "secret", "spec:\n  k: first\n---\nspec:\n  k: second\n",
       R"({"metadata":null,"spec":{"k":"first"}})", true},
      {"a trailing marker and comments", "secret", "spec:\n  k: first\n---\n# done\n---\n",
       R"({"metadata":null,"spec":{"k":"first"}})", false},
      {"empty documents before the first", "secret", "---\n---\nspec:\n  k: first\n",
       R"({"metadata":null,"spec":{"k":"first"}})", false},
      {"a later document of another kind", "secret", "spec: {}\n---\nkind: SecretStorePolicy\n",
       R"({"metadata":null,"spec":{}})", true},
      {"a later document that does not parse", "role", "metadata:\n  name: team1-a\n---\nspec: [\n",
       R"({"apiVersion":"","kind":"","metadata":{"name":"team1-a"},"spec":{"name":"","policies":null,"serviceAccounts":null,"namespaces":null}})",
       true},
      {"bytes the reader refuses in a later document", "secret", "spec: {}\n---\nk: \x01\xff\n",
       R"({"metadata":null,"spec":{}})", true},
      {"an alias bomb in a later document", "secret", "spec: {}\n---\n" + bomb,
       R"({"metadata":null,"spec":{}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink appends, so without this a warning from one case would be counted against the next.
    err_.clear();
    const std::string path = Write(c.input);
    // An empty string can stand for "no document" because a body has at least its braces.
    EXPECT_EQ(Load(c.kind, path),
              c.body.empty() ? "error: " + path + " holds no document" : c.body);
    EXPECT_EQ(err_, c.warned
                        ? "[!] " + path + " holds more than one document; only the first is sent\n"
                        : "");
  }

  // The warning comes before those about the first document's unknown fields.
  err_.clear();
  const std::string path =
      Write("metadata:\n  name: team1-a\n  nick: a\n---\nmetadata:\n  name: team1-b\n");
  EXPECT_EQ(Load("policy", path),
            R"({"apiVersion":"","kind":"","metadata":{"name":"team1-a"},"spec":{"paths":null}})");
  EXPECT_EQ(err_, "[!] " + path +
                      " holds more than one document; only the first is sent\n[!] unknown field " +
                      "\"metadata.nick\" in " + path + " line 3 is ignored\n");
}

// apply and diff read every document, each checked as the first is, named by its place.
TEST_F(Documents, EveryDocument) {
  const std::string path =
      Write("metadata:\n  name: team1-a\n---\n---\nmetadata:\n  name: team1-b\n  nick: b\n");
  auto loaded = LoadAllYAMLs<SecretStoreRoleYAML>(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].document.metadata.name, "team1-a");
  EXPECT_EQ((*loaded)[1].document.metadata.name, "team1-b");
  EXPECT_EQ((*loaded)[1].shown, path + " document 3");
  EXPECT_EQ((*loaded)[1].file, path);
  EXPECT_EQ(err_,
            "[!] unknown field \"metadata.nick\" in " + path + " document 3 line 7 is ignored\n");

  struct Case {
    std::string input, error;  // FILE stands for the path
  } cases[] = {
      {"", "FILE holds no document"},
      {"---\n...\n", "FILE holds no document"},
      {"spec: {}\n---\nkind: SecretStoreRole\n",
       "FILE document 2 holds a \"SecretStoreRole\" document, not a \"KeyValueSecret\""},
      {"spec: {}\n---\nspec: [\n", "failed to parse YAML file FILE: "},
      {"spec: {}\n---\nspec: {k: {2: x}}\n", "failed to encode request body to JSON: "},
      {"spec: {}\n---\nmetadata: {}\nmetadata: {}\n",
       "failed to parse YAML file FILE document 2: yaml: line 4, column 1: duplicate key "
       "\"metadata\" (first at line 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string file = Write(c.input);
    auto all = LoadAllYAMLs<SecretYAML>(file);
    ASSERT_FALSE(all);
    std::string want = c.error;
    // The encoding error names no file, so FILE may be absent, and replacing at npos would throw.
    // One replacement is enough, as no expected text holds FILE twice.
    if (auto at = want.find("FILE"); at != std::string::npos) want.replace(at, 4, file);
    // Only the start is compared, because some messages go on with the reader's or encoder's own
    // words.
    EXPECT_THAT(all.error().text(), StartsWith(want));
  }
}

// A document that names a kind names the command's own, byte for byte, or none at all.
TEST_F(Documents, KindMustBeTheCommands) {
  struct Case {
    std::string kind;
    std::string input;
    std::string refused;  // the document's kind as the error names it; empty: loaded
  };
  // Near misses are refused: an extra letter, a trailing space, or other letter case. An empty
  // string, a missing value and `~` all count as no kind given. Only the top-level `kind` matters,
  // so one inside `metadata` does not decide what the document is.
  const Case cases[] = {
      {"secret", "kind: SecretStorePolicy\nmetadata:\n  name: team1-db\n", "SecretStorePolicy"},
      {"secret", "kind: 'SecretStoreRole'\n", "SecretStoreRole"},
      {"policy", "kind: KeyValueSecret\nspec:\n  password: x\n", "KeyValueSecret"},
      {"policy", "kind: SecretStoreRole\n", "SecretStoreRole"},
      {"role", "kind: SecretStorePolicy\nspec:\n  paths: [{path: p}]\n", "SecretStorePolicy"},
      {"policy", "kind: SecretStorePolicyy\n", "SecretStorePolicyy"},
      {"secret", "kind: Secret\nspec:\n  password: x\n", "Secret"},
      {"secret", "kind: secretstorepolicy\n", "secretstorepolicy"},
      {"policy", "kind: \"SecretStorePolicy \"\n", "SecretStorePolicy "},
      {"role", "kind: v1\n", "v1"},
      // The command's own kind, or none.
      {"policy", "kind: SecretStorePolicy\n", ""},
      {"role", "apiVersion: x/v2\nkind: SecretStoreRole\n", ""},
      {"secret", "kind: KeyValueSecret\nspec:\n  a: b\n", ""},
      {"secret", "kind: \"\"\n", ""},
      {"policy", "kind:\n", ""},
      {"role", "kind: ~\n", ""},
      {"secret", "metadata:\n  kind: SecretStorePolicy\n", ""},
  };
  const std::map<std::string, std::string> own = {
      {"policy", "SecretStorePolicy"}, {"role", "SecretStoreRole"}, {"secret", "KeyValueSecret"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string path = Write(c.input);
    const std::string got = Load(c.kind, path);
    if (c.refused.empty()) {
      EXPECT_THAT(got, Not(StartsWith("error: "))) << got;
    } else {
      EXPECT_EQ(got, fmt::format("error: {} holds a \"{}\" document, not a \"{}\"", path, c.refused,
                                 own.at(c.kind)));
    }
  }
  // Checked once for all the cases together. It shows that a refused document draws no
  // unknown-field warnings, such as for `spec.password` in the file loaded as a policy, and that
  // `kind` and `apiVersion` draw none either.
  EXPECT_EQ(err_, "");
}

// A key given twice, at any depth and in either form, is refused rather than losing the first
// value; a secret's own keys stay out of the message.
TEST_F(Documents, DuplicateKeys) {
  const std::string deny_then_read =
      "kind: SecretStorePolicy\n"
      "metadata:\n"
      "  name: team1-readers\n"
      "spec:\n"
      "  paths:\n"
      "    - path: secret/data/team1/x\n"
      "      capabilities: [deny]\n"
      "  paths:\n"
      "    - path: secret/data/team1/y\n"
      "      capabilities: [read]\n";
  struct Case {
    std::string name;
    std::string kind;
    std::string input;
    std::string error;  // after "yaml: "
  };
  const Case cases[] = {
      {"a field at depth 2", "policy", deny_then_read,
       R"(line 8, column 3: duplicate key "paths" (first at line 5))"},
      {"a field at depth 1", "role", "metadata: {name: a}\nmetadata: {name: b}\n",
       R"(line 2, column 1: duplicate key "metadata" (first at line 1))"},
      {"a field at depth 3, in a sequence", "policy",
       "spec:\n  paths:\n    - path: a\n      capabilities: [read]\n      path: b\n",
       R"(line 5, column 7: duplicate key "path" (first at line 3))"},
      {"quoting styles are one key", "role", "spec:\n  ttl: 1h\n  'ttl': 2h\n",
       R"(line 3, column 3: duplicate key "ttl" (first at line 2))"},
      {"JSON form", "policy", R"({"metadata": {"name": "a", "name": "b"}})",
       R"(line 1, column 28: duplicate key "name" (first at line 1))"},
      {"an unknown key is not named", "role", "spec:\n  nick: a\n  nick: b\n",
       "line 3, column 3: duplicate key (first at line 2)"},
      {"a secret's key is not named", "secret", "spec:\n  password: a\n  password: b\n",
       "line 3, column 3: duplicate key (first at line 2)"},
      {"a secret's key at depth 3", "secret", "spec:\n  db:\n    users: {app: a, \"app\": b}\n",
       "line 3, column 21: duplicate key (first at line 3)"},
      {"a secret's own fields are named", "secret", "spec: {}\nspec: {}\n",
       R"(line 2, column 1: duplicate key "spec" (first at line 1))"},
      {"the first in the document is told", "secret", "spec:\n  a: {x: 1, x: 2}\n  a: 3\n",
       "line 2, column 13: duplicate key (first at line 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.input);
    EXPECT_EQ(Load(c.kind, path),
              fmt::format("error: failed to parse YAML file {}: yaml: {}", path, c.error));
  }
  // Keys that differ, in one mapping or in two, are fine.
  EXPECT_THAT(Load("secret", Write("spec:\n  a: {x: 1}\n  b: {x: 1}\n  A: 1\n")),
              Not(StartsWith("error: ")));
  // `nick` is also an unknown field of a role, yet no warning is expected: the duplicate ends the
  // load before such warnings are given.
  EXPECT_EQ(err_, "");
}

TEST_F(Documents, EncodeFailures) {
  // These inputs parse and decode; they fail only when the body is built. Keys directly under
  // `spec` or `metadata` are taken as text, so each bad key here sits one level deeper, where its
  // YAML type counts. JSON has no spelling for infinity or NaN, so those values are refused too.
  const std::pair<std::string, std::string> cases[] = {
      {"integer key", "spec:\n  m:\n    1: one\n"},
      {"null key", "spec:\n  m:\n    ~: x\n"},
      {"boolean key", "spec:\n  m:\n    true: x\n"},
      {"time key", "spec:\n  m:\n    2024-01-01: x\n"},
      {"collection key", "spec:\n  m:\n    ? [a]\n    : x\n"},
      {"key inside a sequence", "metadata:\n  list:\n    - 1.5: x\n"},
      {"infinity", "spec:\n  v: .inf\n"},
      {"negative infinity", "spec:\n  v: -.inf\n"},
      {"NaN", "spec:\n  v: [.nan]\n"},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    std::string got = Load("secret", Write(input));
    EXPECT_THAT(got, StartsWith("error: failed to encode request body to JSON: "));
  }
  // The message points at the key without showing it: keys are secret content too.
  std::string got = Load("secret", Write("spec:\n  m:\n    12345: x\n"));
  // Compared in full, so the key 12345 cannot slip into the message; only its position and type
  // are given.
  EXPECT_EQ(
      got,
      "error: failed to encode request body to JSON: line 3, column 5: unsupported mapping key of "
      "type int: keys must be text");
}

TEST_F(Documents, ReadAndParseFailures) {
  const std::string missing = (dir_ / "missing.yaml").string();
  EXPECT_EQ(Load("policy", missing),
            "error: failed to read YAML file " + missing + ": No such file or directory");
  EXPECT_EQ(Load("role", dir_.string()),
            "error: failed to read YAML file " + dir_.string() + ": Is a directory");

  // One byte over the limit of 16 << 20 = 16777216. The content is a single long comment, so if
  // the size were not checked the error would be "holds no document" instead.
  const std::string huge = Write(std::string(kMaxRequestFileBytes + 1, '#'), "huge.yaml");
  EXPECT_EQ(Load("secret", huge),
            "error: failed to read YAML file " + huge + ": file is larger than 16777216 bytes");

  const std::string bomb = AliasBomb();
  struct Case {
    std::string name;
    std::string kind;
    std::string input;
    std::string cause;  // a part of the reader's or decoder's own text
  };
  // The binary case passes its length, since its first byte is NUL and would otherwise end the
  // string at once. A collection key directly under `spec` is a parse failure, because keys there
  // are decoded as text; one level deeper the same key fails in encoding, as EncodeFailures shows.
  // The alias bomb, only warned about after a first document, is refused here because it is the
  // document being read.
  const Case cases[] = {
      {"binary", "secret", std::string("\x00\xff\xfe\x01spec", 8), "yaml: "},
      {"not YAML", "policy", "metadata: [unclosed\n", "yaml: line"},
      {"tab indentation", "role", "spec:\n\tname: x\n", "yaml: line"},
      {"document is a list", "policy", "- a\n- b\n", "expected a mapping"},
      {"document is a scalar", "secret", "just text\n", "expected a mapping"},
      {"paths is a mapping", "policy", "spec:\n  paths:\n    path: x\n", "spec.paths"},
      {"capabilities is a scalar", "policy", "spec:\n  paths:\n    - capabilities: read\n",
       "expected a sequence"},
      {"name is a mapping", "role", "metadata:\n  name: {a: b}\n", "metadata.name"},
      {"secret metadata is a list", "secret", "metadata: [a]\n", "metadata"},
      {"secret spec is a scalar", "secret", "spec: text\n", "spec"},
      {"collection key at the top of spec", "secret", "spec:\n  ? [a]\n  : x\n", "spec"},
      {"unknown alias", "secret", "spec: *nowhere\n", "nowhere"},
      {"alias bomb", "secret", bomb, "too many aliases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.input);
    std::string got = Load(c.kind, path);
    EXPECT_THAT(got, StartsWith("error: failed to parse YAML file " + path + ": "));
    EXPECT_THAT(got, HasSubstr(c.cause));
  }
}

TEST_F(Documents, SecretName) {
  // An empty name is still a name: "" and nullopt are different results, and the caller must tell
  // them apart. Each input must load, so a missing or unusable name is not a loading error.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"metadata:\n  name: team1-api\n", "team1-api"},
      {"metadata:\n  name: \"42\"\n", "42"},
      {"metadata:\n  name: \"\"\n", ""},
      {"metadata:\n  name: 42\n", std::nullopt},
      {"metadata:\n  name: ~\n", std::nullopt},
      {"metadata:\n  name: 2024-01-01\n", std::nullopt},
      {"metadata:\n  name: [a]\n", std::nullopt},
      {"metadata:\n  other: x\n", std::nullopt},
      {"spec: {}\n", std::nullopt},
  };
  for (const auto& [input, name] : cases) {
    SCOPED_TRACE(input);
    auto loaded = LoadRequestPayload(Write(input));
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->document.Name(), name);
  }
}

// Validation reads the document as loaded; the body keeps the name exactly as the file gives it.
TEST_F(Documents, BodyIsSentAsWrittenWhateverValidationTrims) {
  auto policy =
      LoadPolicyYAML(Write("metadata:\n  name: \" team1-db\"\nspec:\n  paths:\n"
                           "    - path: secret/data/team1/db\n      capabilities: [read]\n"));
  ASSERT_TRUE(policy) << policy.error().text();
  EXPECT_THAT(policy->body, HasSubstr(R"("name":" team1-db")"));
  // Validation returns a Result, so false means it was refused. The same name with a leading space
  // is refused in this policy but accepted in the role below, while both bodies keep the space.
  EXPECT_FALSE(policy->document.ValidatePolicy("team1"));

  auto role = LoadRoleYAML(Write("metadata:\n  name: \" team1-db\"\n"));
  ASSERT_TRUE(role) << role.error().text();
  EXPECT_THAT(role->body, HasSubstr(R"("name":" team1-db")"));
  EXPECT_TRUE(role->document.ValidateRole("team1"));
}

TEST_F(Documents, TracesNameThePathAndTheBodySizeOnly) {
  // High enough to bring out the loader's traces, so that the exact comparison of err_ below
  // covers them. A trace that showed any of the document would break it.
  log::SetVerbosity(9);
  const std::string path = Write("metadata:\n  name: team1-api\nspec:\n  password: hunter2\n");
  auto loaded = LoadRequestPayload(path);
  ASSERT_TRUE(loaded) << loaded.error().text();
  // Traces go to standard error, away from the data.
  EXPECT_EQ(err_,
            fmt::format("[LoadYAMLs] yamlFilePath: {}\n[LoadYAMLs] response: []byte{{len={}}}\n",
                        path, loaded->body.size()));
  EXPECT_EQ(out_, "");
  // Shows that the password really was in the body, so its absence from the traces means
  // something.
  EXPECT_THAT(loaded->body, HasSubstr("hunter2"));
}

TEST_F(Documents, FailuresAreLoggedAtLevelFour) {
  // The files have names of their own because they exist side by side; with Write's default name
  // the second would replace the first.
  const std::string missing = (dir_ / "missing.yaml").string();
  const std::string bad = Write("spec: [\n", "bad.yaml");
  const std::string unencodable = Write("spec:\n  v: .nan\n", "unencodable.yaml");

  // Level 3 is the highest that must stay silent and level 4 the lowest that logs, so the pair
  // pins the threshold from both sides. The error is returned at either level.
  log::SetVerbosity(3);
  EXPECT_FALSE(LoadPolicyYAML(missing));
  EXPECT_EQ(err_, "");

  log::SetVerbosity(4);
  EXPECT_FALSE(LoadPolicyYAML(missing));
  EXPECT_EQ(err_, "[x] failed to read YAML file " + missing + ": No such file or directory\n");

  err_.clear();
  auto parsed = LoadRoleYAML(bad);
  ASSERT_FALSE(parsed);
  // The logged line is the returned error's own text after "[x] ", and it appears once; a second
  // report of the same failure would break the equality.
  EXPECT_EQ(err_, "[x] " + parsed.error().text() + "\n");
  EXPECT_THAT(err_, StartsWith("[x] failed to parse YAML file " + bad + ": yaml: line"));

  err_.clear();
  const std::string empty = Write("---\n", "empty.yaml");
  const std::string other = Write("kind: KeyValueSecret\n", "other.yaml");
  // err_ is not cleared between these two loads, so the check below also fixes the order of their
  // lines.
  EXPECT_FALSE(LoadRoleYAML(empty));
  EXPECT_FALSE(LoadRoleYAML(other));
  EXPECT_EQ(err_, "[x] " + empty + " holds no document\n[x] " + other +
                      " holds a \"KeyValueSecret\" document, not a \"SecretStoreRole\"\n");

  err_.clear();
  auto encoded = LoadRequestPayload(unencodable);
  ASSERT_FALSE(encoded);
  EXPECT_EQ(err_, "[x] " + encoded.error().text() + "\n");
  EXPECT_THAT(err_, StartsWith("[x] failed to encode request body to JSON: "));
  EXPECT_EQ(out_, "");
}

}  // namespace
}  // namespace secret
