#include "platform/json/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::json {
namespace {

std::string Quoted(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

TEST(AppendQuoted, Escapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"<tag> a&b", R"("\u003ctag\u003e a\u0026b")"},
      {"l1\nl2\r\tx", R"("l1\nl2\r\tx")"},
      {std::string("\b\f\x01\x1f\0", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\""},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      // Each byte of a malformed sequence becomes one replacement character.
      {"a\xff"
       "b\xe6\x97",
       R"("a\ufffdb\ufffd\ufffd")"},
      {"", R"("")"},
      // Long enough for the runs read eight bytes at a time, with the stop at each place.
      {"0123456789abcdef<", R"("0123456789abcdef\u003c")"},
      {"0123456\"89abcdef", R"("0123456\"89abcdef")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.in), c.out) << c.in;
}

// A string taken from JSON text as it stands there when nothing in it needs another form.
TEST(AppendPlainQuoted, TakesOnlyStringsWrittenAsTheyStand) {
  const std::string plain[] = {R"("")", R"("plain text, 0123456789")", R"("a" : 1)",
                               R"("0123456789abcdefgh", "next")"};
  for (const std::string& text : plain) {
    std::string out = "x";
    ASSERT_TRUE(AppendPlainQuoted(out, text)) << text;
    const std::size_t end = text.find('"', 1);
    std::string expected = "x";
    expected += Quoted(text.substr(1, end - 1));
    EXPECT_EQ(out, expected) << text;
  }
  const std::string other[] = {
      R"("a\"b")",        R"("0123456789\n")",     R"("<b>")", "\"caf\xc3\xa9\"", "\"tab\there\"",
      R"("unterminated)", R"("0123456789abcdefgh)"};
  for (const std::string& text : other) {
    std::string out = "x";
    EXPECT_FALSE(AppendPlainQuoted(out, text)) << text;
    EXPECT_EQ(out, "x") << text;
  }
}

}  // namespace
}  // namespace platform::json
