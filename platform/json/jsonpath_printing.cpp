/*
 * Turns values of an answer into text, either as compact JSON or, for a number, as it stands
 * alone. CompactWriter walks arrays and objects recursively and passes strings and numbers to the
 * same functions that callers can use directly. Integers are copied by their digits, so their size
 * does not matter; other numbers are converted to floating point first. Output is appended to the
 * caller's string, never replacing what is there.
 */
#include "platform/json/jsonpath_printing.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/json/number.h"
#include "platform/json/quote.h"

namespace platform::json::jsonpath {
namespace {

// Writes `value` compactly; `members` and `keys` are reused by each level below it.
class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void Value(const Answer::Value& value, std::size_t depth) {
    switch (value.kind()) {
      case Answer::Kind::Null:
      case Answer::Kind::Bool: out_ += value.literal(); return;
      case Answer::Kind::Number: AppendJSONNumber(out_, value.literal()); return;
      case Answer::Kind::String:
        if (value.plain()) {
          // The literal goes out as it is, with no quotes added, unlike the plain key of a member
          // below.
          out_ += value.literal();
        } else {
          AppendJSONString(out_, value.text(scratch_));
        }
        return;
      case Answer::Kind::Array: {
        out_ += '[';
        bool first = true;
        for (const Answer::Value item : value.children()) {
          if (!first) out_ += ',';
          first = false;
          Value(item, depth + 1);
        }
        out_ += ']';
        return;
      }
      case Answer::Kind::Object: {
        if (levels_.size() <= depth) levels_.resize(depth + 1);
        // A nested object may grow `levels_` and move this Level, so `level` must not be used once
        // the loop has called Value. The loop itself goes on, because moving a vector leaves its
        // elements where they are.
        Level& level = levels_[depth];
        value.SortedMembers(level.members, level.keys);
        out_ += '{';
        bool first = true;
        for (const Answer::Member& member : level.members) {
          if (!first) out_ += ',';
          first = false;
          if (member.plain_key) {
            out_ += '"';
            out_ += member.key;
            out_ += '"';
          } else {
            AppendJSONString(out_, member.key);
          }
          out_ += ':';
          Value(member.value, depth + 1);
        }
        out_ += '}';
        return;
      }
    }
  }

 private:
  struct Level {
    std::vector<Answer::Member> members;
    std::vector<std::string> keys;
  };
  std::string& out_;
  std::string scratch_;
  // A deeper level is added while those above are in use: each keeps its own lists.
  std::vector<Level> levels_;
};

void AppendInteger(std::string& out, std::string_view literal) {
  // -0 is the integer 0; every other integer literal is already in its shortest form.
  if (literal == "-0") {
    out += '0';
  } else {
    out += literal;
  }
}

}  // namespace

void AppendCompactJSON(std::string& out, const Answer::Value& value) {
  CompactWriter(out).Value(value, 0);
}

void AppendJSONString(std::string& out, std::string_view text) {
  // Backspace and form feed have escapes of their own here; the rest is the program's JSON.
  if (text.find_first_of("\b\f") == std::string_view::npos) {
    AppendQuoted(out, text);
    return;
  }
  out += '"';
  std::string piece;
  for (std::size_t from = 0;;) {
    const std::size_t stop = text.find_first_of("\b\f", from);
    piece.clear();
    AppendQuoted(piece, text.substr(from, stop - from));
    // AppendQuoted puts each piece in quotes, which are cut off here: for a, backspace, c the
    // pieces add `a` and `c` around `\b`. An empty piece is just two quotes and adds nothing.
    out.append(piece, 1, piece.size() - 2);
    if (stop == std::string_view::npos) break;
    out += text[stop] == '\b' ? "\\b" : "\\f";
    from = stop + 1;
  }
  out += '"';
}

void AppendJSONNumber(std::string& out, std::string_view literal) {
  if (IsIntegerLiteral(literal)) {
    AppendInteger(out, literal);
  } else {
    AppendNumber(out, NumberValue(literal));
  }
}

void AppendNumberText(std::string& out, std::string_view literal) {
  if (IsIntegerLiteral(literal)) {
    AppendInteger(out, literal);
  } else {
    // Only this call differs from AppendJSONNumber; integers look the same in both.
    AppendGeneralNumber(out, NumberValue(literal));
  }
}

std::optional<std::int64_t> Integer64(std::string_view literal) {
  if (!IsIntegerLiteral(literal)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // An integer literal beyond 64 bits, such as 9223372036854775808, gives nothing instead of a
  // clipped value.
  if (error != std::errc() || end != literal.data() + literal.size()) return std::nullopt;
  return value;
}

}  // namespace platform::json::jsonpath
