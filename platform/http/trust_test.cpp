#include "platform/http/trust.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/files.h"
#include "tests/common/files.h"

namespace platform::http::detail {
namespace {

std::string Block(const std::string& body) {
  return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----";
}

TEST(CertificateBlocksTest, KeepsOnlyCertificates) {
  const std::string text = "a comment\n" + Block("QUFB") + "\n-----BEGIN PRIVATE KEY-----\nS0VZ\n-----END PRIVATE KEY-----\n" +
                           Block("QkJC") + "\n" + "-----BEGIN CERTIFICATE-----\nunfinished\n";
  EXPECT_EQ(CertificateBlocks(text), Block("QUFB") + "\n" + Block("QkJC") + "\n");
  EXPECT_EQ(CertificateBlocks("no PEM at all"), "");
}

TEST(CertificatesInFoldersTest, ReadsEveryFileOfEveryFolder) {
  tests::common::TempDir first, second;
  ASSERT_TRUE(tests::common::WriteFile(first.File("team-authority.pem"), Block("QUFB") + "\n"));
  ASSERT_TRUE(tests::common::WriteFile(first.File("notes.txt"), "no certificate here\n"));
  ASSERT_TRUE(tests::common::WriteFile(second.File("5d3a1f0e.0"), Block("QkJC") + "\n"));
  ASSERT_TRUE(sys::MakeDirs(first.File("nested"), 0700));
  ASSERT_TRUE(tests::common::WriteFile(first.File("nested/deeper.pem"), Block("Q0ND") + "\n"));

  EXPECT_EQ(CertificatesInFolders(first.path()), Block("QUFB") + "\n");
#ifdef _WIN32
  const std::string both = first.path() + ";" + second.path() + ";";
#else
  const std::string both = first.path() + "::" + second.path() + ":" + first.File("missing");
#endif
  EXPECT_EQ(CertificatesInFolders(both), Block("QUFB") + "\n" + Block("QkJC") + "\n");
}

}  // namespace
}  // namespace platform::http::detail
