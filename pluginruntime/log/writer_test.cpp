/*
 * Checks which directory and file a log path stands for, and where each entry ends up: standard
 * output, standard error, the audit file or the log file. The fixture gives every test a new
 * writer whose console streams are captured in strings, plus a temporary folder for files. The
 * level bound for the log file belongs to the process and not to a writer, so it is reset around
 * each test. The last test needs a real exit, so its failing writes run in child processes whose
 * standard error is matched.
 */
#include "pluginruntime/log/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/common/files.h"

namespace pluginruntime::log {
namespace {

namespace fs = std::filesystem;

// Cleaning drops empty and "." elements and lets ".." cancel the element before it:
// "a//b/./c/../plugin.log" loses "c" and gives directory "a/b". Leading ".." elements have nothing
// to cancel and stay.
TEST(LocateLogFile, SplitsAtTheLastSlashAndCleans) {
  struct Case {
    std::string_view path;
    std::string directory;
    std::string file;
  };
  const Case cases[] = {
      {"plugin.log", ".", "plugin.log"},
      {"logs/plugin.log", "logs", "logs/plugin.log"},
      {"a//b/./c/../plugin.log", "a/b", "a/b/plugin.log"},
      {"/plugin.log", "/", "/plugin.log"},
      {"/var/log/x", "/var/log", "/var/log/x"},
      {"../up.log", "..", "../up.log"},
      // A trailing separator names the last element inside the directory of the same name.
      {"a/logs/", "a/logs", "a/logs/logs"},
  };
  for (const Case& c : cases) {
    const LogFileLocation got = LocateLogFile(c.path);
    EXPECT_EQ(got.directory, c.directory) << c.path;
    EXPECT_EQ(got.file, c.file) << c.path;
  }
}

class WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Verbosity can only raise the bound, so without this reset a test that raised it to 7 would
    // let more levels into the log files of later tests.
    ResetFileLogBoundForTesting();
    writer_ = NewWriter();
    // Both sinks append, so a test that checks entries one at a time has to clear the strings in
    // between.
    writer_->SetStdout([this](std::string_view s) { out_ += s; });
    writer_->SetStderr([this](std::string_view s) { err_ += s; });
  }
  void TearDown() override { ResetFileLogBoundForTesting(); }

  // Binary mode keeps line endings as they were written. A file that cannot be opened reads as an
  // empty string, not as a failure.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Permission bits; Windows has none (owner-only access there is an ACL, tested in platform/sys).
  static unsigned mode(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return 0;
#else
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so a plain
    // 0600 file compares equal to 0600.
    return info.st_mode & 07777;
#endif
  }
#ifdef _WIN32
  static constexpr bool kPosixModes = false;
#else
  static constexpr bool kPosixModes = true;
#endif

  tests::common::TempDir scratch_;
  // Must stay below scratch_, because members are initialised in declaration order and this one
  // reads its path.
  fs::path dir_ = scratch_.path();
  std::unique_ptr<Writer> writer_;
  std::string out_;
  std::string err_;
};

// The count is the length of the console form even when nothing is shown: "m\n" is 2, and "HDR "
// adds 4, so a disabled ERROR with timestamps still returns 6. Type names are case-sensitive, so
// "output" goes to standard error.
TEST_F(WriterTest, RoutesConsoleLinesByTypeQuietAndTimestamp) {
  struct Case {
    std::string_view type;
    bool enabled;
    bool quiet;
    bool timestamp;
    std::string out;
    std::string err;
    std::size_t count;
  };
  const Case cases[] = {
      {"OUTPUT", true, false, false, "m\n", "", 2},   {"ERROR", true, false, false, "", "m\n", 2},
      {"WARN", true, false, false, "", "m\n", 2},     {"INFO", true, false, false, "", "m\n", 2},
      {"SUCCESS", true, false, false, "", "m\n", 2},  {"output", true, false, false, "", "m\n", 2},
      {"OUTPUT", false, false, false, "", "", 2},     {"ERROR", false, false, true, "", "", 6},
      {"ERROR", true, true, false, "", "", 2},        {"OUTPUT", true, true, false, "", "", 2},
      {"ERROR", true, false, true, "", "HDR m\n", 6}, {"OUTPUT", true, false, true, "m\n", "", 2},
  };
  for (const Case& c : cases) {
    out_.clear();
    err_.clear();
    writer_->QuietMode(c.quiet);
    writer_->ShowTimestamp(c.timestamp);
    auto count = writer_->Write("HDR ", "m\n", c.enabled, 0, c.type);
    const std::string label =
        fmt::format("{} enabled={} quiet={} timestamp={}", c.type, c.enabled, c.quiet, c.timestamp);
    ASSERT_TRUE(count.has_value()) << label;
    EXPECT_EQ(*count, c.count) << label;
    EXPECT_EQ(out_, c.out) << label;
    EXPECT_EQ(err_, c.err) << label;
  }
}

TEST_F(WriterTest, OutputAboveLevelZeroGoesToStandardError) {
  // The command's data alone is on standard output: traces of any higher level are not.
  for (const std::int32_t level : {-1, 0, 1, 5, 9}) {
    out_.clear();
    err_.clear();
    EXPECT_TRUE(writer_->Write("", "m\n", true, level, "OUTPUT"));
    EXPECT_EQ(out_, level <= 0 ? "m\n" : "") << level;
    EXPECT_EQ(err_, level <= 0 ? "" : "m\n") << level;
  }
}

TEST_F(WriterTest, AuditFileTakesEveryEntryBelowLevelNine) {
  const fs::path audit = dir_ / "audit.log";
  writer_->SetAuditLog(audit.string());
  writer_->QuietMode(true);
  // Neither the quiet mode nor a false enabled flag keeps an entry out of the audit file, and the
  // header is written although timestamps are off.
  EXPECT_TRUE(writer_->Write("H ", "eight\n", false, 8, "INFO"));
  EXPECT_TRUE(writer_->Write("H ", "zero\n", true, 0, "OUTPUT"));
  EXPECT_TRUE(writer_->Write("H ", "minus\n", true, -1, "ERROR"));
  EXPECT_TRUE(writer_->Write("H ", "nine\n", true, 9, "INFO"));
  EXPECT_TRUE(writer_->Write("", "bare\n", true, 0, "WARN"));
  EXPECT_EQ(read(audit), "H eight\nH zero\nH minus\nbare\n");
  if (kPosixModes) {
    EXPECT_EQ(mode(audit), 0600u);
  }
  EXPECT_EQ(out_ + err_, "");
}

TEST_F(WriterTest, LogFileBoundStartsAtFourAndOnlyGrows) {
  const fs::path log = dir_ / "plugin.log";
  writer_->SetFile(log.string());
  auto write = [&](std::int32_t level) {
    EXPECT_TRUE(writer_->Write("", fmt::format("{}\n", level), false, level, "INFO"));
  };
  // With the bound at 4, level 4 is kept and 5 dropped. Raising it to 7 admits 7, and the later
  // calls with 2 leave it there, so the second 7 is kept and 8 dropped.
  write(4);
  write(5);
  writer_->SetVerbosity(7);
  write(7);
  // The bound is shared: another writer lowering its verbosity changes nothing.
  NewWriter()->SetVerbosity(2);
  writer_->SetVerbosity(2);
  write(7);
  write(8);
  EXPECT_EQ(read(log), "4\n7\n7\n");
}

TEST_F(WriterTest, CreatesMissingDirectoriesOwnerOnlyAndAppends) {
  const fs::path log = dir_ / "logs" / "deeper" / "plugin.log";
  writer_->SetFile(log.generic_string());  // "/" is the only separator the writer splits at
  EXPECT_TRUE(writer_->Write("H ", "first\n", true, 0, "ERROR"));
  EXPECT_TRUE(writer_->Write("H ", "second\n", true, 0, "OUTPUT"));
  EXPECT_EQ(read(log), "H first\nH second\n");
  if (kPosixModes) {
    EXPECT_EQ(mode(dir_ / "logs") & 0700, 0700u);
    EXPECT_EQ(mode(dir_ / "logs") & 077, 0u);
    EXPECT_EQ(mode(dir_ / "logs" / "deeper") & 077, 0u);
  }
  EXPECT_EQ(out_, "second\n");
  EXPECT_EQ(err_, "first\n");
}

TEST_F(WriterTest, PathWithoutSlashLandsInTheCurrentDirectory) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  writer_->SetFile("plain.log");
  EXPECT_TRUE(writer_->Write("", "x\n", true, 0, "INFO"));
  // The relative path has to resolve while the folder is current, so the old directory comes back
  // only after the write.
  fs::current_path(saved);
  EXPECT_EQ(read(dir_ / "plain.log"), "x\n");
}

using WriterDeathTest = WriterTest;

TEST_F(WriterDeathTest, UnusableLogPathsEndTheProcess) {
#ifdef _WIN32
  GTEST_SKIP()
      << "Windows death tests rerun the fixture in a new process, with another temporary folder";
#endif
  std::ofstream(dir_ / "file") << "not a directory";
  fs::create_directory(dir_ / "taken");
  // An empty sink selects the process's own stream, the only one a death test can match. Eq
  // compares the whole text, so the console line "x" must not appear before the exit.
  writer_->SetStderr(nullptr);

  writer_->SetFile((dir_ / "file" / "sub" / "plugin.log").string());
  EXPECT_EXIT(writer_->Write("", "x\n", true, 0, "INFO"), testing::ExitedWithCode(1),
              testing::Eq("Unable to create log directory: " + (dir_ / "file" / "sub").string()));

  // Clears the broken log path, so that the audit file alone can cause the second exit.
  writer_->SetFile("");
  writer_->SetAuditLog((dir_ / "taken").string());
  EXPECT_EXIT(writer_->Write("", "x\n", true, 0, "INFO"), testing::ExitedWithCode(1),
              testing::Eq("open " + (dir_ / "taken").string() + ": Is a directory"));
}

}  // namespace
}  // namespace pluginruntime::log
