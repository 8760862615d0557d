/*
 * Writes a small tree of files, reads secrets from it through the same flags a command fills in,
 * and compares the resulting map or the exact error text. One table holds the combinations that
 * succeed and another those that are refused, so a new case is one more row. The request body is
 * tested apart from the files, as it needs only a name and a map.
 */
#include "cmd/plugin/secret/common/secret_values.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/common/files.h"

namespace secret {
namespace {

using tests::common::TempDir;
using tests::common::WriteFile;
using Values = std::map<std::string, std::string>;

class SecretValuesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Makes "certs" as well, being the parent of "nested"; the files below need both.
    std::filesystem::create_directories(dir_.File("certs/nested"));
    // The content of "binary" is given with its length, 3, because its last byte is zero and a
    // plain C string would end before it.
    const std::pair<const char*, std::string> files[] = {
        {"tls.pem", "-----BEGIN X-----\nAAAA\n-----END X-----\n"},
        {"certs/ca.crt", "ca\n"},
        {"certs/tls.key", "key"},
        {"certs/nested/skipped", "x"},
        {"binary", std::string("\xff\xfe\x00", 3)},
        {"team1.env", "# db\nusername=app\npassword=a b \n"},
        {"bad-key.env", "ok=1\na/b=2\n"},
        {"clash.env", "username=other\n"},
    };
    for (const auto& [name, content] : files) ASSERT_TRUE(WriteFile(dir_.File(name), content));
  }
  // Paths in the tables go through this, since the folder's location is known only at run time.
  std::string In(const std::string& name) const { return dir_.File(name); }
  TempDir dir_;
};

TEST_F(SecretValuesTest, ValuesFromEverySource) {
  // The expected maps list keys in byte order for the reader; std::map would sort them anyway. The
  // last row mixes all three kinds of flag to show that they end in one map.
  struct Case {
    SecretValueFlags flags;
    Values values;
  } cases[] = {
      {{.literals = {"password=a,b=c", "empty="}}, {{"empty", ""}, {"password", "a,b=c"}}},
      // A file keeps its bytes, the final line break included; its key is its name.
      {{.files = {In("tls.pem")}}, {{"tls.pem", "-----BEGIN X-----\nAAAA\n-----END X-----\n"}}},
      {{.files = {"cert=" + In("certs/ca.crt")}}, {{"cert", "ca\n"}}},
      // A folder: one key per regular file, subfolders left out.
      {{.files = {In("certs")}}, {{"ca.crt", "ca\n"}, {"tls.key", "key"}}},
      {{.env_files = {In("team1.env")}}, {{"password", "a b "}, {"username", "app"}}},
      {{.literals = {"host=db"},
        .files = {"ca=" + In("certs/ca.crt")},
        .env_files = {In("team1.env")}},
       {{"ca", "ca\n"}, {"host", "db"}, {"password", "a b "}, {"username", "app"}}},
  };
  for (const Case& c : cases) {
    auto values = ReadSecretValues(c.flags);
    ASSERT_TRUE(values) << values.error().text();
    EXPECT_EQ(*values, c.values);
  }
}

TEST_F(SecretValuesTest, RefusesWhatWouldNotBeSentIntact) {
  // The shared end of each invalid-key message; the rows add the quoted key, with a tab shown as
  // \t.
  const std::string invalid =
      ": a key must be UTF-8 text, not empty, without \"/\" or control characters";
  struct Case {
    SecretValueFlags flags;
    std::string error;
  } cases[] = {
      {{.literals = {"s3cr3t"}}, "--from-literal needs KEY=VALUE: a value given has no \"=\""},
      {{.literals = {"=x"}}, "invalid key \"\"" + invalid},
      {{.literals = {"a/b=x"}}, "invalid key \"a/b\"" + invalid},
      {{.literals = {"a\tb=x"}}, "invalid key \"a\\tb\"" + invalid},
      {{.literals = {"k=\xff"}},
       "the value of \"k\" given with --from-literal is not UTF-8 text; binary values are not "
       "supported"},
      {{.literals = {"k=1", "k=2"}}, "key \"k\" is given twice"},
      {{.literals = {"ca.crt=x"}, .files = {In("certs")}}, "key \"ca.crt\" is given twice"},
      {{.files = {"k="}}, "--from-file KEY=PATH needs a path after \"=\""},
      {{.files = {"k=" + In("certs")}},
       "--from-file KEY=FOLDER: a folder gives one key per file, named after it; give it without "
       "KEY="},
      {{.files = {In("binary")}},
       In("binary") + " is not UTF-8 text; binary values are not supported"},
      {{.env_files = {In("bad-key.env")}},
       In("bad-key.env") + " line 2: invalid key \"a/b\"" + invalid},
      {{.env_files = {In("team1.env"), In("clash.env")}}, "key \"username\" is given twice"},
  };
  for (const Case& c : cases) {
    auto values = ReadSecretValues(c.flags);
    ASSERT_FALSE(values) << c.error;
    EXPECT_EQ(values.error().text(), c.error);
  }
  // Kept out of the table because the reason at the end comes from the file system; only the start
  // of the message is fixed.
  auto missing = ReadSecretValues({.files = {In("missing")}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("failed to read " + In("missing") + ": "));
}

TEST(SecretValuesBody, NamesTheSecretAndHoldsTextValues) {
  EXPECT_EQ(SecretValuesBody("team1-db", {{"password", "a<b"}, {"port", "5432"}}),
            R"({"metadata":{"name":"team1-db"},"spec":{"password":"a\u003cb","port":"5432"}})");
}

}  // namespace
}  // namespace secret
