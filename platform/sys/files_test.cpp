/*
 * Checks the file helpers against a real temporary directory and the path functions on plain
 * strings. The tests look at contents, error codes and, where the system keeps them, the access
 * rights of what was created. Platform branches hold the expectations that differ: mode bits on
 * POSIX, access lists and drive letters on Windows.
 */
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <aclapi.h>
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>

namespace platform::sys {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory and removes it with its contents afterwards. The process id in
// the name keeps test processes running at the same time apart.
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
  // The five bytes of "hello" exceed a limit of 4; the result is a failure, not a shortened text.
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
#ifdef _WIN32
  // Owner-only: a protected DACL (nothing inherited) whose entries all name the current user.
  // Wine keeps no ACLs on a Unix file system that lacks its extended attributes.
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    // Skipping leaves the test body, so nothing below runs in that case.
    GTEST_SKIP() << "file ACLs are not kept under Wine";
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(deep.wstring().c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                    &descriptor),
            ERROR_SUCCESS);
  // A null DACL would grant everyone full access, so it must be ruled out before the entries are
  // read.
  ASSERT_NE(dacl, nullptr);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  // TokenUser fills in a TOKEN_USER followed by the SID it points to, so the buffer has to be
  // larger than the structure and stay alive during the loop.
  unsigned char user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, size, &size));
  ::CloseHandle(token);
  // Without this, a list with no entries would pass the loop unchecked.
  EXPECT_GE(dacl->AceCount, 1);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // SidStart is the first part of a SID stored inside the entry itself, hence its address is
    // compared.
    EXPECT_TRUE(::EqualSid(&ace->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid))
        << "entry " << i;
  }
  ::LocalFree(descriptor);
#else
  struct stat info {};
  ASSERT_EQ(stat(deep.c_str(), &info), 0);
  // The umask can only clear bits, and the usual ones leave the owner's bits alone, so 0700
  // arrives unchanged.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
  EXPECT_TRUE(MakeDirs(deep.string(), 0700));
  std::ofstream(dir_ / "file") << "x";
  // The parent is a regular file, so the recursive call for it fails and that error is passed up.
  EXPECT_FALSE(MakeDirs((dir_ / "file" / "sub").string(), 0700));
  EXPECT_EQ(Stat(deep.string())->kind, FileKind::Directory);
  EXPECT_EQ(Stat((dir_ / "file").string())->kind, FileKind::Regular);
  EXPECT_EQ(Stat((dir_ / "nope").string()).error().code(), ENOENT);
}

TEST(Paths, DirNameAndJoin) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"a/b/c", "a/b"}, {"file", "."}, {"/file", "/"},
               {"a//b", "a"},    {"a/b/", "a"}, {"", "."}};
  // "a/b/" gives "a" because trailing separators are dropped before the last part is cut off.
  for (const auto& c : cases) EXPECT_EQ(DirName(c.in), c.want) << c.in;
  EXPECT_EQ(JoinPath("dir/", "x"), "dir/x");
  EXPECT_EQ(JoinPath("", "x"), "x");
#ifdef _WIN32
  // Either separator, and a drive letter in front.
  Case windows[] = {
      {"C:\\a\\b", "C:\\a"}, {"C:\\file", "C:\\"}, {"a\\b/c", "a\\b"}, {"C:file", "C:."}};
  // "C:file" has no separator after the drive, so the result is "C:.", the current folder of that
  // drive.
  for (const auto& c : windows) EXPECT_EQ(DirName(c.in), c.want) << c.in;
  EXPECT_EQ(JoinPath("C:\\Users\\u", ".config"), "C:\\Users\\u\\.config");
  EXPECT_EQ(JoinPath("C:", "x"), "C:x");
  for (const char* path : {"C:\\x", "c:/x", "\\\\server\\share", "/tmp/x"})
    EXPECT_TRUE(IsAbsolutePath(path)) << path;
  // "C:x" has a drive but depends on that drive's current folder, so it is not absolute.
  for (const char* path : {"x", "C:x", ".\\x"}) EXPECT_FALSE(IsAbsolutePath(path)) << path;
#else
  EXPECT_EQ(JoinPath("/home/u", ".config/qel"), "/home/u/.config/qel");
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_FALSE(IsAbsolutePath("x"));
#endif
}

TEST_F(FilesTest, AppendFileCreatesAndAppends) {
  std::string path = (dir_ / "log").string();
  ASSERT_TRUE(AppendFile(path, "one\n", 0600));
  // The second call has to find the file and add to it; truncating would leave only "two".
  ASSERT_TRUE(AppendFile(path, "two\n", 0600));
  EXPECT_EQ(ReadFile(path, 100).value(), "one\ntwo\n");
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
  auto into_directory = AppendFile(dir_.string(), "x", 0600);
  ASSERT_FALSE(into_directory);
  // The text is compared in full, which pins both the "open" prefix and the wording of the reason
  // on every platform.
  EXPECT_EQ(into_directory.error().text(), "open " + dir_.string() + ": Is a directory");
  auto missing_dir = AppendFile((dir_ / "none" / "log").string(), "x", 0600);
  ASSERT_FALSE(missing_dir);
  // AppendFile creates the file but not its missing parent directories.
  EXPECT_EQ(missing_dir.error().code(), ENOENT);
}

}  // namespace
}  // namespace platform::sys
