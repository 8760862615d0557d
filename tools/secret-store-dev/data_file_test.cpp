/*
 * Covers the text format first, without a disk, and then the file around it: permissions, locking,
 * broken content and a failed save. The file tests work in temporary folders and place leftovers
 * or obstacles at "<path>.tmp", the name the code under test uses for its own writing. `Sample`
 * supplies the objects for the round trips.
 */
#include "tools/secret-store-dev/data_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/sys/files.h"
#include "tests/common/files.h"

namespace tools::secret_store_dev {
namespace {

using json = nlohmann::ordered_json;
using ::testing::HasSubstr;

// The second object has "spec" before "metadata" and "b" before "a", so a parser or writer that
// sorted keys would be noticed.
std::vector<StoredObject> Sample() {
  return {
      {"team1", "secretstorepolicies",
       json::parse(R"({"metadata":{"name":"team1-p"},"apiVersion":"v1","spec":{"paths":[]}})")},
      {"team2", "keyvaluesecrets",
       json::parse(R"({"spec":{"b":1,"a":"x<y"},"metadata":{"name":"team2-s"}})")},
  };
}

// The mask drops the file type bits, leaving a value to compare with 0600. If `stat` fails, the
// test is marked failed and the zeroed struct gives 0.
unsigned Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(DataText, RoundTripKeepsObjectsAndKeyOrder) {
  std::string text = RenderData(Sample());
  auto parsed = ParseData(text);
  ASSERT_TRUE(parsed) << parsed.error().text();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[1].namespace_name, "team2");
  EXPECT_EQ((*parsed)[1].resource, "keyvaluesecrets");
  // Compared as text because the order of keys should count too.
  EXPECT_EQ((*parsed)[1].object.dump(), Sample()[1].object.dump());
  EXPECT_EQ(RenderData(*parsed), text);
  EXPECT_EQ(RenderData({}), "{\n  \"objects\": []\n}\n");
}

TEST(DataText, WrongShapesSayWhatIsWrong) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Each case gets a little further through the checks than those before it. In the last one the
  // first entry is valid and the second has an empty name, so the message must say `objects[1]`.
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{\"objects\": [", "not valid JSON"},
      {"[]", "the top level is not an object"},
      {"{\"objects\": {}}", "\"objects\" is missing or not a list"},
      {"{\"objects\": [1]}", "objects[0]: not an object"},
      {R"({"objects": [{"resource": "keyvaluesecrets", "object": {"metadata": {"name": "a"}}}]})",
       "objects[0]: \"namespace\" is missing"},
      {R"({"objects": [{"namespace": "n", "resource": "pods", "object": {"metadata": {"name": "a"}}}]})",
       "objects[0]: \"resource\" must be one of"},
      {R"({"objects": [{"namespace": "n", "resource": "keyvaluesecrets"}]})",
       "objects[0]: \"object\" is missing"},
      {R"({"objects": [{"namespace": "n", "resource": "keyvaluesecrets", "object": {"metadata": {"name": "a"}}},
                       {"namespace": "n", "resource": "keyvaluesecrets", "object": {"metadata": {"name": ""}}}]})",
       "objects[1]: the object has no metadata.name"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseData(c.text);
    ASSERT_FALSE(parsed) << c.text;
    // Only a part is compared, since the JSON library words the rest of the syntax errors.
    EXPECT_THAT(parsed.error().text(), HasSubstr(c.want)) << c.text;
  }
}

TEST(DataFile, SavesOwnerOnlyAndLoadsBack) {
  tests::common::TempDir dir;
  std::string path = dir.File("data.json");
  // A temporary file left by a killed run, readable by others: it must not leak into the result.
  ASSERT_TRUE(tests::common::WriteFile(path + ".tmp", "{\"objects\": [tor"));
  ::chmod((path + ".tmp").c_str(), 0644);

  auto data = DataFile::Open(path);
  ASSERT_TRUE(data) << data.error().text();
  // `Open` alone has to remove the leftover; nothing has been saved yet.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // The data file does not exist at this point, which counts as an empty list and not as an error.
  auto empty = data->Load();
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->empty());

  ASSERT_TRUE(data->Save(Sample()));
  ASSERT_TRUE(data->Save(Sample()));  // replacing an existing file
  // The mode belongs to the temporary file and comes along with the rename, so this also checks
  // how that file was made.
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  auto loaded = data->Load();
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(RenderData(*loaded), RenderData(Sample()));
}

TEST(DataFile, OneServicePerFile) {
  tests::common::TempDir dir;
  auto first = DataFile::Open(dir.File("data.json"));
  ASSERT_TRUE(first) << first.error().text();
  // `first` is still alive and holds the lock, so even a second attempt from the same process is
  // refused.
  auto second = DataFile::Open(dir.File("data.json"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(),
            dir.File("data.json") + " is in use by another secret-store-dev");
}

TEST(DataFile, ABrokenFileIsReportedAndLeftAlone) {
  tests::common::TempDir dir;
  std::string path = dir.File("data.json");
  ASSERT_TRUE(tests::common::WriteFile(path, "{\"objects\": 3}"));
  // Opening succeeds because it takes the lock without reading the content; the fault appears on
  // `Load`.
  auto data = DataFile::Open(path);
  ASSERT_TRUE(data);
  auto loaded = data->Load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(),
            "cannot load " + path + ": \"objects\" is missing or not a list");
  // The bytes must be the same as before, so a developer can still repair the file by hand. A
  // failed read turns into an empty string and fails the comparison.
  EXPECT_EQ(platform::sys::ReadFile(path, 1024).value_or(""), "{\"objects\": 3}");
}

TEST(WriteFileAtomically, FailureLeavesTheOldContent) {
  tests::common::TempDir dir;
  std::string path = dir.File("data.json");
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  // A folder in the temporary file's place makes the write fail before the rename.
  std::filesystem::create_directory(path + ".tmp");
  // A folder cannot be opened for writing, so the save stops at its first step and the rename is
  // not reached.
  auto written = WriteFileAtomically(path, "new");
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().text(), HasSubstr("cannot save " + path));
  EXPECT_EQ(platform::sys::ReadFile(path, 1024).value_or(""), "old");
}

}  // namespace
}  // namespace tools::secret_store_dev
