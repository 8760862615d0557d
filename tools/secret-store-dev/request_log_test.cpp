/*
 * Checks that a logged target loses its query and that control and non-ASCII bytes are written as
 * %XX.
 */
#include "tools/secret-store-dev/request_log.h"

#include <gtest/gtest.h>

namespace tools::secret_store_dev {
namespace {

TEST(LoggablePath, DropsTheQueryAndKeepsOneLine) {
  EXPECT_EQ(LoggablePath("/apis/x/namespaces/team1/keyvaluesecrets?token=abc"),
            "/apis/x/namespaces/team1/keyvaluesecrets");
  EXPECT_EQ(LoggablePath("/a\nb\x1b[31m\xc3\xa9"), "/a%0Ab%1B[31m%C3%A9");
}

}  // namespace
}  // namespace tools::secret_store_dev
