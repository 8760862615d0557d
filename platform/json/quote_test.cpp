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

// The run of bytes written as they are ends at the first byte that takes another form, in the
// first eight bytes or past them.
TEST(PlainRunEnd, StopsAtTheFirstByteWrittenOtherwise) {
  const struct {
    std::string text;
    std::size_t end;
  } cases[] = {
      {"", 0},
      {"plain text, 0123456789", 22},
      {"a\"b", 1},
      {"0123456789\n", 10},
      {"01234567<b>", 8},
      {"caf\xc3\xa9", 3},
      {"tab\there", 3},
      {"0123456789abcdefgh&", 18},
      {"0123456789abcdefgh\"", 18},
  };
  for (const auto& [text, end] : cases) {
    EXPECT_EQ(PlainRunEnd(text, 0), end) << text;
    std::string out;
    AppendQuoted(out, text.substr(0, end));
    EXPECT_EQ(out, '"' + text.substr(0, end) + '"') << text;
  }
  EXPECT_EQ(PlainRunEnd("\"ab\"", 1), 3u);
}

}  // namespace
}  // namespace platform::json
