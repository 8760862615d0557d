#include "cmd/plugin/secret/common/request_files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/common/files.h"

namespace secret {
namespace {

using tests::common::TempDir;
using tests::common::WriteFile;

class RequestFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"b.yaml", "a.yml", "A.yaml", "c.json", "d.txt", ".hidden.yaml", ".git/x.yaml",
          "sub/z.yaml", "sub/.h.yaml", "sub/deeper/y.yaml", "only-sub/inner/q.yaml"}) {
      std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
      ASSERT_TRUE(WriteFile(dir_.File(name), "metadata: {}\n"));
    }
    std::filesystem::create_directories(dir_.File("empty"));
    // Windows may not let a test make links; the walk is the same without one.
    std::error_code failed;
    std::filesystem::create_directory_symlink(dir_.File("sub"), dir_.File("sub-link"), failed);
    linked_ = !failed;
  }
  // A path in the folder, with the separators the walk writes.
  std::string In(const std::string& name) const {
    return dir_.File(std::filesystem::path(name).make_preferred().string());
  }
  TempDir dir_;
  bool linked_ = false;
};

TEST_F(RequestFilesTest, FoldersGiveTheirRequestFilesInByteOrder) {
  const std::string root = dir_.path();
  struct Case {
    std::vector<std::string> paths;
    bool recursive;
    std::vector<std::string> files;
  } cases[] = {
      {{root}, false, {In("A.yaml"), In("a.yml"), In("b.yaml"), In("c.json")}},
      // Subfolders where their names fall; hidden entries and the linked folder are left out.
      {{root},
       true,
       {In("A.yaml"), In("a.yml"), In("b.yaml"), In("c.json"), In("only-sub/inner/q.yaml"),
        In("sub/deeper/y.yaml"), In("sub/z.yaml")}},
      // Files named on the command line are read whatever their names, in the order given.
      {{In("d.txt"), "-", In(".hidden.yaml"), In("sub")},
       false,
       {In("d.txt"), "-", In(".hidden.yaml"), In("sub/z.yaml")}},
      {{In("missing.yaml")}, false, {In("missing.yaml")}},  // reading it will say why
      {{In("sub-link")}, false, {In("sub-link/z.yaml")}},   // a linked folder given is read
  };
  for (const Case& c : cases) {
    if (!linked_ && c.paths.front() == In("sub-link")) continue;
    auto files = ExpandRequestPaths(c.paths, c.recursive);
    ASSERT_TRUE(files) << files.error().text();
    EXPECT_EQ(*files, c.files) << testing::PrintToString(c.paths) << c.recursive;
  }
}

TEST_F(RequestFilesTest, RefusesWhatCannotBeApplied) {
  struct Case {
    std::vector<std::string> paths;
    bool recursive;
    std::string error;
  } cases[] = {
      {{"-", In("b.yaml"), "-"}, false, "-f - names standard input more than once"},
      {{In("empty")}, true, In("empty") + " holds no .yaml, .yml or .json file"},
      {{In("only-sub")},
       false,
       In("only-sub") + " holds no .yaml, .yml or .json file; -R reads its subfolders"},
  };
  for (const Case& c : cases) {
    auto files = ExpandRequestPaths(c.paths, c.recursive);
    ASSERT_FALSE(files) << c.error;
    EXPECT_EQ(files.error().text(), c.error);
  }
}

}  // namespace
}  // namespace secret
