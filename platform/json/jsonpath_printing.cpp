#include "platform/json/jsonpath_printing.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    AppendFloatText(out, NumberValue(literal));
  }
}

void AppendFloatText(std::string& out, double value) {
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (exponent < -4 || exponent >= 6) {
    // to_chars writes at least two exponent digits, as wanted.
    out += scientific;
    return;
  }
  std::string_view mantissa = scientific.substr(0, e);
  const bool negative = mantissa.front() == '-';
  if (negative) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

std::optional<std::int64_t> Integer64(std::string_view literal) {
  if (!IsIntegerLiteral(literal)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (error != std::errc() || end != literal.data() + literal.size()) return std::nullopt;
  return value;
}

}  // namespace platform::json::jsonpath
