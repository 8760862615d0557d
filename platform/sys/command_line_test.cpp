#include "platform/sys/command_line.h"

#include <gtest/gtest.h>

namespace platform::sys {
namespace {

// The Microsoft C runtime's rules: blanks and quotes need quoting; backslashes are literal except
// before a quote, where each must be doubled.
TEST(WindowsCommandLine, QuotesOnlyWhatTheParserWouldSplit) {
  struct Case {
    std::vector<std::string> argv;
    const char* want;
  } cases[] = {
      {{"prog", "plain", "C:\\dir\\file"}, "prog plain C:\\dir\\file"},
      {{"prog", ""}, "prog \"\""},
      {{"prog", "two words", "tab\there"}, "prog \"two words\" \"tab\there\""},
      {{"prog", "say \"hi\""}, "prog \"say \\\"hi\\\"\""},
      {{"prog", "a\\\"b"}, "prog \"a\\\\\\\"b\""},
      {{"prog", "ends with\\"}, "prog \"ends with\\\\\""},
      {{"prog", "C:\\x y\\\\"}, "prog \"C:\\x y\\\\\\\\\""},
      {{"C:\\Program Files\\tool.exe", "x"}, "\"C:\\Program Files\\tool.exe\" x"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsCommandLine(c.argv), c.want) << c.want;
}

}  // namespace
}  // namespace platform::sys
