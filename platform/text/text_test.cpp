/*
 * Pins the exact output of the text helpers with literal cases: the two escaping functions, UTF-8
 * repair, white space and display width. Several inputs appear in both escaping tables, which
 * shows where the two functions differ.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

// U+00A0 and U+2028 are escaped here because they are not printable, while EscapeControls below
// leaves them as they are.
TEST(Quote, EscapesLikePercentQ) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"x", R"("x")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\nnl", R"("tab\there\nnl")"},
      {"\a\b\f\r\v", R"("\a\b\f\r\v")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {"naïve 日本", "\"naïve 日本\""},
      {"\xff", R"("\xff")"},
      {"\u00a0", R"("\u00a0")"},
      {"\u2028", R"("\u2028")"},
      {"\U000E0001", R"("\U000e0001")"},
      {" ab ", R"(" ab ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(EscapeControls, EscapesEveryControlAndNothingElse) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"team1-db", "team1-db"},
      {"a\"b\\c 'd'", "a\"b\\c 'd'"},
      {"row\nforged", R"(row\nforged)"},
      {"\t\r\a\b\f\v", R"(\t\r\a\b\f\v)"},
      {"\x1b[31mred", R"(\x1b[31mred)"},
      {std::string("nul\0end", 7), R"(nul\x00end)"},
      {"del\x7f", R"(del\x7f)"},
      {"next\u0085line \u009b", R"(next\u0085line \u009b)"},
      {"\xc2", R"(\xc2)"},
      {"naïve 日本 \u00a0\u2028", "naïve 日本 \u00a0\u2028"},
  };
  // The failure message goes through Quote so that raw control characters do not reach the
  // terminal.
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.want) << Quote(c.in);
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_TRUE(IsValidUTF8("héllo 日本"));
  EXPECT_FALSE(IsValidUTF8("a\xc3"));
  // The literal is split because "\xffb" would be read as one longer hex escape.
  EXPECT_EQ(ToValidUTF8("a\xff"
                        "b\xc3"),
            "a\uFFFDb\uFFFD");
  EXPECT_EQ(ToValidUTF8("ok"), "ok");
}

TEST(Space, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace(" \t\u00a0x y\u3000\n"), "x y");
  EXPECT_EQ(TrimRightSpace("  a \t\r\n\u0085"), "  a");
  EXPECT_EQ(TrimRightSpace("   "), "");
  // U+2003 separates words just as the tab does.
  EXPECT_EQ(Fields("  a\tb  \u2003c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Fields("   ").empty());
}

TEST(Width, CountsWideCharactersTwiceAndEscapesNever) {
  EXPECT_EQ(DisplayWidth("abc"), 3u);
  EXPECT_EQ(DisplayWidth("日本"), 4u);
  EXPECT_EQ(DisplayWidth("\x1b[1mbold\x1b[0m"), 4u);
  // The combining accent adds no column to its base letter.
  EXPECT_EQ(DisplayWidth("e\u0301"), 1u);
  EXPECT_EQ(CharCount("日本x"), 3u);
}

}  // namespace
}  // namespace platform::text
