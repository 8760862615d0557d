#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::sys {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("secret-files-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FilesTest, ReadFileBoundsAndErrors) {
  std::ofstream(dir_ / "f") << "hello";
  EXPECT_EQ(ReadFile((dir_ / "f").string(), 100).value(), "hello");
  EXPECT_FALSE(ReadFile((dir_ / "f").string(), 4));
  auto missing = ReadFile((dir_ / "missing").string(), 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ENOENT);
  auto directory = ReadFile(dir_.string(), 100);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().code(), EISDIR);
}

TEST_F(FilesTest, MakeDirsCreatesParentsWithMode) {
  fs::path deep = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(MakeDirs(deep.string(), 0700));
  struct stat info {};
  ASSERT_EQ(stat(deep.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakeDirs(deep.string(), 0700));
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(MakeDirs((dir_ / "file" / "sub").string(), 0700));
  EXPECT_EQ(Stat(deep.string())->kind, FileKind::Directory);
  EXPECT_EQ(Stat((dir_ / "file").string())->kind, FileKind::Regular);
  EXPECT_EQ(Stat((dir_ / "nope").string()).error().code(), ENOENT);
}

TEST(Paths, DirNameAndJoin) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"a/b/c", "a/b"}, {"file", "."}, {"/file", "/"}, {"a//b", "a"}, {"a/b/", "a"}, {"", "."}};
  for (const auto& c : cases) EXPECT_EQ(DirName(c.in), c.want) << c.in;
  EXPECT_EQ(JoinPath("/home/u", ".config/qel"), "/home/u/.config/qel");
  EXPECT_EQ(JoinPath("dir/", "x"), "dir/x");
  EXPECT_EQ(JoinPath("", "x"), "x");
}

}  // namespace
}  // namespace platform::sys
