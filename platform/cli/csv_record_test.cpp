/*
 * Checks the reader and the writer of comma-separated records through their public functions. Two
 * tables pair an input text with the expected fields or the exact error text, and a last test
 * sends fields through the writer and back through the reader.
 */
#include "platform/cli/csv_record.h"

#include <gtest/gtest.h>

namespace platform::cli {
namespace {

TEST(CSVRecord, ReadsTheFirstRecord) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {" a , b", {" a ", " b"}},  // blanks are kept
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"\"a\nb\",c", {"a\nb", "c"}},  // a quoted line break is content
      {"a,b\nc,d", {"a", "b"}},       // the first line break ends the record
      {"\n\na", {"a"}},               // empty lines before it are skipped
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"\"a\r\nb\"", {"a\nb"}},
      {"é,ü", {"é", "ü"}},
  };
  // ASSERT stops at the first failing case, before the result is dereferenced; the streamed text
  // tells which case it was.
  for (const Case& c : cases) {
    auto fields = ReadCSVRecord(c.text);
    ASSERT_TRUE(fields) << c.text << ": " << fields.error().text();
    EXPECT_EQ(*fields, c.fields) << c.text;
  }
}

// The columns are 1-based bytes: in x,a" the quote is the fourth byte. In the case over two lines
// the column starts again at 1, so the quote after bc is at 3.
TEST(CSVRecord, RefusesMalformedQuotes) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"a\"b", "parse error on line 1, column 2: bare \" in non-quoted field"},
      {"x,a\"", "parse error on line 1, column 4: bare \" in non-quoted field"},
      {"\"a\"b", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\"abc", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"a,\"", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"a\nbc\"d",
       "record on line 1; parse error on line 2, column 3: extraneous or missing \" in "
       "quoted-field"},
      {"\n", "EOF"},
      {"\r\n\n", "EOF"},
  };
  for (const Case& c : cases) {
    auto fields = ReadCSVRecord(c.text);
    ASSERT_FALSE(fields) << c.text;
    EXPECT_EQ(fields.error().text(), c.error) << c.text;
  }
}

TEST(CSVRecord, WritesWhatItReadsBack) {
  const std::vector<std::vector<std::string>> records = {
      {"a", "b"}, {"a,b", "c"}, {"say \"hi\""}, {" lead", "trail "}, {"two\nlines"}, {""}};
  // Pins the written form itself, since a round trip alone would also pass if each field were
  // quoted. Here c stays bare, while the comma, the leading blank and the inner quote each force
  // quoting.
  EXPECT_EQ(WriteCSVRecord({"a,b", "c", " d", "e\"f"}), "\"a,b\",c,\" d\",\"e\"\"f\"");
  for (const auto& record : records) {
    if (record == std::vector<std::string>{""}) continue;  // an empty text is no field
    auto read = ReadCSVRecord(WriteCSVRecord(record));
    ASSERT_TRUE(read) << WriteCSVRecord(record);
    EXPECT_EQ(*read, record);
  }
}

}  // namespace
}  // namespace platform::cli
