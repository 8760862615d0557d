#include "pluginruntime/component/table_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pluginruntime::component {
namespace {

using Lines = std::vector<std::string>;

TEST(FormatHeader, RewritesUnderscoresDotsAndCase) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"command", "COMMAND"},
      {"display_name", "DISPLAY NAME"},
      {"a.b", "A B"},
      {"v.2", "V 2"},  // a letter before the dot
      {"v1.2", "V1.2"},
      {"1.2", "1.2"},    // digits on both sides
      {"1 .2", "1 .2"},  // a blank counts like a digit
      {".5", ".5"},      // nothing on the left
      {"x.", "X"},       // dot turned blank, then trimmed
      {"1..2", "1 .2"},  // the second dot sees the first one already blank
      {"a_.1", "A .1"},  // the underscore is already a blank
      {"_id_", "ID"},
      {"_", " "},  // non-empty header that trims to nothing
      {"  ", " "},
      {"", ""},
      {"naïve", "NAÏVE"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatHeader(c.in), c.want) << c.in;
}

TEST(WrapCell, MinimumRaggednessNeverSplittingWords) {
  struct Case {
    std::string cell;
    std::size_t width;
    Lines want;
  } cases[] = {
      {"", 80, {""}},
      {"short text", 80, {"short text"}},
      {"a  b", 80, {"a  b"}},  // only single blanks split, so runs of blanks survive
      // Greedy would give "aaa bb" / "cc" / "ddddd"; the balanced breaks cost less.
      {"aaa bb cc ddddd", 6, {"aaa", "bb cc", "ddddd"}},
      // The limit is the widest line when that is narrower than the wrap width.
      {"first\nsecond", 80, {"first", "second"}},
      // A word wider than the limit stays whole and widens the limit.
      {"xx " + std::string(100, 'y') + " z", 80, {"xx", std::string(100, 'y'), "z"}},
      // Wide characters count two columns.
      {"日本 日本 日本", 10, {"日本 日本", "日本"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapCell(c.cell, c.width), c.want) << c.cell;
}

TEST(WrapCell, BreaksLongCellsAtEightyColumns) {
  // 17 words of width 4: the best single break leaves one column on the first line.
  std::string cell;
  for (int i = 0; i < 17; ++i) cell += i ? " abcd" : "abcd";
  Lines lines = WrapCell(cell);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 79u);
  EXPECT_EQ(lines[1], "abcd");
}

TEST(RenderTable, Layouts) {
  struct Case {
    const char* name;
    Lines header;
    std::vector<Lines> rows;
    std::size_t width;
    std::string want;
  } cases[] = {
      {"widths from the widest of header and cells",
       {"command", "lint"},
       {{"a", "b"}, {"long command", "x"}},
       80,
       "  COMMAND       LINT  \n"
       "  a             b     \n"
       "  long command  x     \n"},
      {"wide characters take two columns",
       {"name"},
       {{"日本"}, {"ab"}},
       80,
       "  NAME  \n"
       "  日本  \n"
       "  ab    \n"},
      {"width of the raw header, padding of the printed one",
       {"x.", "display_name"},
       {{"1", "2"}},
       80,
       "  X   DISPLAY NAME  \n"
       "  1   2             \n"},
      {"colour escapes take no width",
       {"k"},
       {{"\x1b[1mab\x1b[0m"}},
       80,
       "  K   \n"
       "  \x1b[1mab\x1b[0m  \n"},
      {"a short row prints only its own cells",
       {"a", "b", "c"},
       {{"1"}, {"1", "2", "3"}},
       80,
       "  A  B  C  \n"
       "  1  \n"
       "  1  2  3  \n"},
      {"header alone", {"lint"}, {}, 80, "  LINT  \n"},
      {"no header, no table", {}, {{"x"}}, 80, ""},
      {"a wrapped cell makes the row taller; other cells blank",
       {"k", "v", "w"},
       {{"x", "aaa bb cc ddddd", "y"}},
       6,
       "  K  V      W  \n"
       "  x  aaa    y  \n"
       "     bb cc     \n"
       "     ddddd     \n"},
      {"a multi-line header", {"a\nb", "c"}, {{"1", "2"}}, 80, "  A  C  \n  B     \n  1  2  \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderTable(c.header, c.rows, c.width), c.want) << c.name;
}

}  // namespace
}  // namespace pluginruntime::component
