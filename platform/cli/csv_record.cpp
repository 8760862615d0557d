/*
 * Splits comma-separated text into the fields of its first record, and joins fields into such a
 * record. ReadCSVRecord pulls one line at a time from Lines, which evens out CRLF and counts
 * lines, and eats the line from the front through a view. A quoted field still open at the end of
 * a line pulls in the next one. A 1-based byte column moves along with the view, so that
 * ParseError can name the exact spot.
 */
#include "platform/cli/csv_record.h"

#include <fmt/format.h>

#include "platform/text/text.h"

namespace platform::cli {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

// Lines of the text as the reader sees them: each with its line break (CRLF made LF), except a
// last line without one, which also loses a trailing CR.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  bool AtEnd() const { return rest_.empty(); }
  int number() const { return number_; }
  std::string Next() {
    const std::size_t end = rest_.find('\n');
    std::string line(rest_.substr(0, end == std::string_view::npos ? rest_.size() : end + 1));
    // Steps by the raw length, so this must come before a CR is cut out of the copy.
    rest_.remove_prefix(line.size());
    ++number_;
    if (end == std::string_view::npos) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    } else if (line.size() >= 2 && line[line.size() - 2] == '\r') {
      line.erase(line.size() - 2, 1);
    }
    return line;
  }

 private:
  // A view into the caller's text, which must outlive this object.
  std::string_view rest_;
  int number_ = 0;
};

// When a text's size equals this length, nothing but a line break is left. An empty text passes
// that test too, with 0 on both sides.
std::size_t LineBreakLength(std::string_view line) { return line.ends_with('\n') ? 1 : 0; }

Error ParseError(int start_line, int line, std::size_t column, std::string_view what) {
  if (start_line != line) {
    return Error(fmt::format("record on line {}; parse error on line {}, column {}: {}", start_line,
                             line, column, what));
  }
  return Error(fmt::format("parse error on line {}, column {}: {}", line, column, what));
}

}  // namespace

Result<std::vector<std::string>> ReadCSVRecord(std::string_view text) {
  if (text.empty()) return std::vector<std::string>{};
  Lines lines(text);
  std::string line;
  do {  // empty lines before the record are skipped
    // A lone CR ends here as well, since Next turns it into an empty line.
    if (lines.AtEnd()) return Fail("EOF");
    line = lines.Next();
  } while (line.size() == LineBreakLength(line));

  const int start_line = lines.number();
  std::vector<std::string> fields;
  // Points into line, so both must be replaced together when a quoted field runs on.
  std::string_view rest = line;
  std::size_t column = 1;
  while (true) {
    if (rest.empty() || rest.front() != '"') {
      const std::size_t comma = rest.find(',');
      std::string_view field = rest.substr(0, comma);
      if (comma == std::string_view::npos) field.remove_suffix(LineBreakLength(field));
      if (const std::size_t quote = field.find('"'); quote != std::string_view::npos)
        return Fail(ParseError(start_line, lines.number(), column + quote, kBareQuote));
      fields.emplace_back(field);
      if (comma == std::string_view::npos) return fields;
      // After "a," nothing is left, and the next round adds the empty last field.
      rest.remove_prefix(comma + 1);
      column += comma + 1;
      continue;
    }
    // A quoted field, perhaps over several lines.
    std::string field;
    rest.remove_prefix(1);
    ++column;
    while (true) {
      const std::size_t quote = rest.find('"');
      if (quote != std::string_view::npos) {
        field.append(rest.substr(0, quote));
        rest.remove_prefix(quote + 1);
        column += quote + 1;
        if (rest.starts_with('"')) {
          field += '"';
          rest.remove_prefix(1);
          ++column;
        } else if (rest.starts_with(',')) {
          rest.remove_prefix(1);
          ++column;
          break;
        } else if (rest.size() == LineBreakLength(rest)) {
          fields.push_back(std::move(field));
          return fields;
        } else {
          // The column already stands after the quote, hence the minus one: for "a"b it goes 1, 2,
          // 4 and the error names 3.
          return Fail(ParseError(start_line, lines.number(), column - 1, kQuote));
        }
      } else if (!rest.empty()) {
        field.append(rest);
        column += rest.size();
        if (lines.AtEnd()) {
          return Fail(ParseError(start_line, lines.number(), column, kQuote));
        }
        line = lines.Next();
        rest = line;
        column = 1;
      } else {
        // Nothing is left although the field is open, as in a," where the quote is the last byte.
        // Just the last line can run out like this, as the others end in a line break.
        return Fail(ParseError(start_line, lines.number(), column, kQuote));
      }
    }
    fields.push_back(std::move(field));
  }
}

std::string WriteCSVRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& field = fields[i];
    // Looks for a blank at the start alone, so "trail " stays bare. The empty test comes first
    // because there must be a character to decode.
    const bool quoted = field == "\\." || field.find_first_of(",\"\r\n") != std::string::npos ||
                        (!field.empty() && text::IsSpace(text::DecodeAt(field, 0).value));
    if (!quoted) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace platform::cli
