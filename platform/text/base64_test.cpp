/*
 * Checks DecodeBase64 against a table of good and bad inputs, then EncodeBase64 by round trip. A
 * case with an empty `error` expects its `output`; any other expects the exact error text, byte
 * offset included.
 */
#include "platform/text/base64.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Base64, DecodesStandardTextAndPointsAtBadBytes) {
  struct Case {
    std::string input;
    std::string output;  // when error is empty
    std::string error;
  };
  // Padding may be left out and line breaks are skipped, but "aGVsb" leaves one character over and
  // fails at 5, the end of the input.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"aGVsbG8=", "hello", ""},
      {"aGVsbG8", "hello", ""},
      {"aGVs\nbG8h\r\n",
       "hell"
       "o!",
       ""},
      {"+/+/", "\xfb\xff\xbf", ""},
      {"aGV*bG8=", "", "illegal base64 data at input byte 3"},
      {"aGVsbG8=x", "", "illegal base64 data at input byte 8"},
      {"a===", "", "illegal base64 data at input byte 1"},
      {"aGVsb", "", "illegal base64 data at input byte 5"},
      {"aGVsbA=", "", "illegal base64 data at input byte 7"},
      {"-_", "", "illegal base64 data at input byte 0"},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeBase64(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << c.input << ": " << decoded.error().text();
      EXPECT_EQ(*decoded, c.output) << c.input;
    } else {
      ASSERT_FALSE(decoded) << c.input;
      EXPECT_EQ(decoded.error().text(), c.error) << c.input;
    }
  }
}

TEST(Base64, RoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 0 to 4 cover each remainder modulo 3, hence each form of padding.
  for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    std::string data = all.substr(0, length);
    EXPECT_EQ(DecodeBase64(EncodeBase64(data)).value(), data) << length;
  }
  EXPECT_EQ(EncodeBase64("hello"), "aGVsbG8=");
}

}  // namespace
}  // namespace platform::text
