#include "platform/http/trust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sys/files.h"
#include "tests/common/files.h"
#include "tests/common/scoped_env.h"

namespace platform::http::internal {
namespace {

std::string Block(const std::string& body) {
  return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----";
}

TEST(CertificateBlocksTest, KeepsOnlyCertificates) {
  const std::string text = "a comment\n" + Block("QUFB") +
                           "\n-----BEGIN PRIVATE KEY-----\nS0VZ\n-----END PRIVATE KEY-----\n" +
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

#ifndef _WIN32
// A machine's trust, laid out in a scratch folder: two bundles (only the first that exists is
// read), a certificate folder that holds the first bundle again and each of its certificates under
// other names, and places that do not exist.
class SystemCertificatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sys::MakeDirs(root_.File("certs"), 0700));
    ASSERT_TRUE(sys::MakeDirs(root_.File("empty"), 0700));
    ASSERT_TRUE(tests::common::WriteFile(root_.File("bundle.crt"),
                                         Block("QUFB") + "\n" + Block("QkJC") + "\n"));
    ASSERT_TRUE(tests::common::WriteFile(root_.File("later-bundle.crt"), Block("Q0ND") + "\n"));
    ASSERT_TRUE(tests::common::WriteFile(root_.File("certs/bundle.crt"),
                                         Block("QUFB") + "\n" + Block("QkJC") + "\n"));
    // The same certificate with other line breaks is still the same certificate.
    ASSERT_TRUE(tests::common::WriteFile(root_.File("certs/team-b.pem"),
                                         "-----BEGIN CERTIFICATE-----\r\nQkJC\r\n"
                                         "-----END CERTIFICATE-----\r\n"));
    ASSERT_TRUE(tests::common::WriteFile(root_.File("certs/team-d.pem"), Block("RERE") + "\n"));
    ASSERT_TRUE(tests::common::WriteFile(root_.File("other.pem"), Block("RUVF") + "\n"));
    ASSERT_TRUE(tests::common::WriteFile(root_.File("empty.pem"), "no certificate here\n"));
  }

  TrustPlaces Defaults() const {
    return {{root_.File("missing.crt"), root_.File("bundle.crt"), root_.File("later-bundle.crt")},
            {root_.File("certs"), root_.File("missing")}};
  }

  tests::common::TempDir root_;
  tests::common::ScopedEnv file_{"SSL_CERT_FILE", std::nullopt};
  tests::common::ScopedEnv folders_{"SSL_CERT_DIR", std::nullopt};
};

// The blocks of a PEM text, sorted and with plain line breaks: a folder's files come in no
// particular order, so which of two copies of a certificate is kept may vary.
std::vector<std::string> SortedBlocks(std::string pem) {
  std::erase(pem, '\r');
  std::vector<std::string> blocks;
  for (std::size_t at = 0, end;
       (end = pem.find("-----END CERTIFICATE-----\n", at)) != std::string::npos;) {
    end += std::string_view("-----END CERTIFICATE-----").size();
    blocks.push_back(pem.substr(at, end - at));
    at = end + 1;
  }
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

TEST_F(SystemCertificatesTest, BundleAndFoldersEachCertificateOnce) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
    std::optional<std::string> folders;
    std::vector<std::string> expected;
  };
  const std::string a = Block("QUFB"), b = Block("QkJC"), d = Block("RERE"), e = Block("RUVF");
  const std::vector<Case> cases = {
      {"the system's places", std::nullopt, std::nullopt, {a, b, d}},
      {"empty variables count as unset", "", "", {a, b, d}},
      {"SSL_CERT_FILE instead of the bundles", root_.File("other.pem"), std::nullopt, {a, b, d, e}},
      {"SSL_CERT_DIR instead of the folders",
       std::nullopt,
       fmt::format(":{}::{}", root_.File("empty"), root_.File("other")),
       {a, b}},
      {"both set", root_.File("other.pem"), root_.File("certs"), {a, b, d, e}},
  };
  for (const Case& c : cases) {
    file_.Set(c.file);
    folders_.Set(c.folders);
    auto found = SystemCertificates(Defaults());
    ASSERT_TRUE(found) << c.name << ": " << found.error().text();
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedBlocks(*found), expected) << c.name;
  }
  // The bundle comes first, as it was written.
  file_.Set(std::nullopt);
  folders_.Set(std::nullopt);
  EXPECT_TRUE(SystemCertificates(Defaults()).value().starts_with(a + "\n" + b + "\n"));
}

TEST_F(SystemCertificatesTest, NothingFoundNamesEveryPlaceLookedAt) {
  const std::string prefix =
      "no certificate authority to check the server against: the kubeconfig names none and none "
      "was found in ";
  // The first bundle that exists is the only one read, even when it holds no certificate.
  TrustPlaces defaults{
      {root_.File("missing.crt"), root_.File("empty.pem"), root_.File("bundle.crt")},
      {root_.File("empty"), root_.File("missing")}};
  auto found = SystemCertificates(defaults);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text(), prefix + root_.File("missing.crt") + ", " +
                                      root_.File("empty.pem") + ", " + root_.File("bundle.crt") +
                                      ", " + root_.File("empty") + ", " + root_.File("missing"));

  file_.Set(root_.File("empty.pem"));
  folders_.Set(root_.File("empty") + ":" + root_.File("missing"));
  found = SystemCertificates(Defaults());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text(), prefix + root_.File("empty.pem") + ", " + root_.File("empty") +
                                      ", " + root_.File("missing"));
}
#endif

}  // namespace
}  // namespace platform::http::internal
