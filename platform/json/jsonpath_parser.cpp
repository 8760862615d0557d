// The template parser. Its grammar and its error texts are those scripts of the template language
// already meet, so that a template written for it elsewhere parses, or fails, the same here. It
// reads one character at a time, by code point.

#include <charconv>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "platform/json/jsonpath_syntax.h"
#include "platform/text/text.h"

namespace platform::json::jsonpath {
namespace {

// Code points are not negative, so -1 cannot clash with a character of the template.
constexpr std::int32_t kEnd = -1;  // no more text

// Filters and unions are parsed again on their own; a template cannot nest them without bound.
constexpr int kMaxNesting = 64;

// The sign is checked before the cast, which would otherwise turn kEnd into 0xFFFFFFFF.
bool IsLetter(std::int32_t r) { return r >= 0 && text::IsLetter(static_cast<char32_t>(r)); }
bool IsDigit(std::int32_t r) { return r >= 0 && text::IsDigit(static_cast<char32_t>(r)); }

bool IsAlphaNumeric(std::int32_t r) { return r == '_' || IsLetter(r) || IsDigit(r); }

// The end of the text is a terminator too, so a loop that reads up to one cannot run past it.
// Quotes, parentheses and operators are not: `{.a=b}` is one field whose key is `a=b`.
bool IsTerminator(std::int32_t r) {
  switch (r) {
    case kEnd:
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '.':
    case ',':
    case '[':
    case ']':
    case '$':
    case '@':
    case '{':
    case '}': return true;
    default: return false;
  }
}

// A character as an error names it: U+0021 '!' (the character itself only when printable).
std::string CharacterName(std::int32_t r) {
  // At least four hexadecimal digits: `^` is named U+005E '^'. `r` must be a character, not kEnd;
  // InsideAction has already returned for that.
  std::string name = fmt::format("U+{:04X}", r);
  const bool printable = text::IsPrint(static_cast<char32_t>(r));
  if (printable) {
    name += " '";
    text::AppendUTF8(name, static_cast<char32_t>(r));
    name += '\'';
  }
  return name;
}

// A whole decimal number with an optional sign, as a 64-bit integer.
std::optional<std::int64_t> Integer(std::string_view digits) {
  // from_chars takes a minus sign but no plus, so one plus is dropped first: `+5` gives 5, while
  // `+` and `++5` give nothing.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits beyond 64 bits, or characters left over as in `1.5`, give nothing, and Number then
  // tries Real.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<double> Real(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used: `1.2.3` stops at its second dot and gives nothing.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a quoted string (quotes included) with its escapes resolved: \a \b \f \n \r \t \v
// \\, the quote itself, \xHH (one byte), \NNN (octal, one byte), \uHHHH and \UHHHHHHHH.
std::optional<std::string> Unquote(std::string_view quoted) {
  // This also refuses a string that lost its closing quote: Quoted hands over `"abc\` when the
  // template ends after a backslash.
  if (quoted.size() < 2 || quoted.front() != quoted.back()) return std::nullopt;
  const char quote = quoted.front();
  std::string_view s = quoted.substr(1, quoted.size() - 2);
  if (s.find('\\') == std::string_view::npos && s.find(quote) == std::string_view::npos)
    return std::string(s);
  std::string out;
  while (!s.empty()) {
    // Compared as unsigned, since bytes from 0x80 up would be negative where char is signed.
    const auto c = static_cast<unsigned char>(s.front());
    if (c == static_cast<unsigned char>(quote)) return std::nullopt;
    if (c >= 0x80) {
      // Re-encoded: a malformed byte becomes U+FFFD.
      const text::CodePoint point = text::DecodeAt(s, 0);
      text::AppendUTF8(out, point.valid ? point.value : U'\uFFFD');
      s.remove_prefix(point.length);
      continue;
    }
    if (c != '\\') {
      out += static_cast<char>(c);
      s.remove_prefix(1);
      continue;
    }
    if (s.size() < 2) return std::nullopt;
    const char escape = s[1];
    s.remove_prefix(2);
    switch (escape) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '\'':
      case '"':
        // A string may escape only the quote it is written in: `\'` is refused between double
        // quotes.
        if (escape != quote) return std::nullopt;
        out += escape;
        break;
      case 'x':
      case 'u':
      case 'U': {
        const std::size_t digits = escape == 'x' ? 2 : escape == 'u' ? 4 : 8;
        if (s.size() < digits) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          const int digit = HexDigit(s[i]);
          if (digit < 0) return std::nullopt;
          // Each digit shifts the earlier ones up by four bits: `\x41` gives 4, then 4 * 16 + 1 =
          // 65. Eight digits fill the 32 bits exactly, so none is lost.
          value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        s.remove_prefix(digits);
        if (escape == 'x') {
          out += static_cast<char>(value);
          break;
        }
        // Surrogates and values past the last code point have no UTF-8 form.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        text::AppendUTF8(out, static_cast<char32_t>(value));
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        std::uint32_t value = static_cast<std::uint32_t>(escape - '0');
        // Octal escapes need all three digits, the first of which is already in `value`: `\101`
        // goes 1, 8, 65.
        if (s.size() < 2) return std::nullopt;
        for (std::size_t i = 0; i < 2; ++i) {
          if (s[i] < '0' || s[i] > '7') return std::nullopt;
          value = value << 3 | static_cast<std::uint32_t>(s[i] - '0');
        }
        s.remove_prefix(2);
        // Three octal digits reach 511, so `\400`, which is 256, does not fit in a byte.
        if (value > 255) return std::nullopt;
        out += static_cast<char>(value);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

Node Leaf(Node::Type type, std::size_t offset) {
  Node node;
  node.type = type;
  node.offset = offset;
  return node;
}

// A cursor over `input_`: the text from `start_` to `pos_` has been read but not yet used, and
// ConsumeText takes it. InsideAction looks at what comes next and hands over to one step method,
// which appends its nodes to the action and reports whether the action goes on. Filters, unions
// and quoted keys are cut out and given to a new Parser through Action.
class Parser {
 public:
  Parser(std::string_view input, int nesting) : input_(input), nesting_(nesting) {}

  // Alternates between text and actions until the text ends, which is the only successful way out.
  // A `}` outside an action is ordinary text.
  Result<Node> Parse() {
    Node root = Leaf(Node::Type::List, 0);
    root.source = std::string(input_);
    for (;;) {
      // Text up to the next action, or to the end.
      for (;;) {
        if (input_.substr(pos_).starts_with('{')) break;
        if (Next() == kEnd) {
          if (pos_ > start_) AppendText(root);
          return root;
        }
      }
      if (pos_ > start_) AppendText(root);
      // The brace is stepped over and consumed, so that it belongs neither to the text before it
      // nor to the first step.
      ++pos_;
      ConsumeText();
      root.nodes.push_back(Leaf(Node::Type::List, pos_));
      // The reference holds because nothing is added to `root.nodes` until this action is closed;
      // nested templates build a root of their own.
      Node& action = root.nodes.back();
      action_start_ = pos_;
      for (;;) {
        auto more = InsideAction(action);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
      }
    }
  }

 private:
  std::int32_t Next() {
    if (pos_ >= input_.size()) {
      // A width of zero makes Backup after the end do nothing, so callers need not treat the end
      // apart.
      width_ = 0;
      return kEnd;
    }
    const text::CodePoint point = text::DecodeAt(input_, pos_);
    width_ = point.length;
    pos_ += width_;
    return point.valid ? static_cast<std::int32_t>(point.value) : 0xFFFD;
  }
  // Undoes only the latest Next. The width is not reset, so a second Backup in a row, or one after
  // Peek, would move too far.
  void Backup() { pos_ -= width_; }
  std::int32_t Peek() {
    const std::int32_t r = Next();
    Backup();
    return r;
  }
  // Also called just to drop what was read, such as a dot or a brace, so that the next piece
  // starts after it.
  std::string_view ConsumeText() {
    const std::string_view value = input_.substr(start_, pos_ - start_);
    start_ = pos_;
    return value;
  }
  bool At(std::string_view prefix) const { return input_.substr(pos_).starts_with(prefix); }

  void AppendText(Node& root) {
    // The offset is taken first, because ConsumeText moves `start_`.
    Node text = Leaf(Node::Type::Text, start_);
    text.text = std::string(ConsumeText());
    root.nodes.push_back(std::move(text));
  }

  // One step inside an action: true while the action goes on, false once its brace closed it.
  Result<bool> InsideAction(Node& action) {
    // Noted before anything is read, since the step methods use it for their nodes. In `{.a.b}`
    // the steps start at 0 and 2.
    token_ = pos_ - action_start_;
    if (At("}")) {
      action.source = std::string(input_.substr(action_start_, pos_ - action_start_));
      ++pos_;
      ConsumeText();
      return false;
    }
    // These two are tested before a single character is read; otherwise `[` would go to Array and
    // `.` to Field.
    if (At("[?(")) return Filter(action);
    if (At("..")) return Recursive(action);
    const std::int32_t r = Next();
    if (r == kEnd || r == '\r' || r == '\n') return Fail("unclosed action");
    // These add no node, so `{@.a}`, `{$.a}` and `{.a}` give the same steps.
    if (r == ' ' || r == '@' || r == '$') {
      ConsumeText();
      return true;
    }
    if (r == '[') return Array(action);
    if (r == '"' || r == '\'') return Quoted(action, static_cast<char>(r));
    if (r == '.') return Field(action);
    if (r == '+' || r == '-' || IsDigit(r)) {
      // The character is put back because Number and Identifier take their text from its first
      // character on.
      Backup();
      return Number(action);
    }
    if (IsAlphaNumeric(r)) {
      Backup();
      return Identifier(action);
    }
    return Fail("unrecognized character in action: " + CharacterName(r));
  }

  Result<bool> Field(Node& action) {
    ConsumeText();
    // Up to the next terminator that is not escaped by a backslash.
    for (;;) {
      const std::int32_t r = Next();
      if (r == '\\') {
        // The character after a backslash is skipped unseen, so `.a\.b` is one field with the key
        // `a.b`.
        Next();
      } else if (IsTerminator(r)) {
        Backup();
        break;
      }
    }
    const std::string_view value = ConsumeText();
    if (value == "*") {
      action.nodes.push_back(Leaf(Node::Type::Wildcard, token_));
      return true;
    }
    Node field = Leaf(Node::Type::Field, token_);
    // Backslashes are only taken out here, not interpreted as Unquote does: `\n` in a key leaves
    // the letter n.
    for (const char c : value)
      if (c != '\\') field.text += c;
    action.nodes.push_back(std::move(field));
    return true;
  }

  Result<bool> Recursive(Node& action) {
    // `....` is refused: two descents in a row have no step between them.
    if (!action.nodes.empty() && action.nodes.back().type == Node::Type::Recursive)
      return Fail("invalid multiple recursive descent");
    pos_ += 2;
    ConsumeText();
    action.nodes.push_back(Leaf(Node::Type::Recursive, token_));
    // In `..name` the key has no dot of its own, so Field is called directly. Anything else is
    // left to the next step: `..[0]` goes on to Array, while `..*` fails there on the star.
    if (IsAlphaNumeric(Peek())) return Field(action);
    return true;
  }

  Result<bool> Identifier(Node& action) {
    while (!IsTerminator(Next())) {
    }
    Backup();
    const std::string_view value = ConsumeText();
    if (value == "true" || value == "false") {
      Node boolean = Leaf(Node::Type::Bool, token_);
      boolean.boolean = value == "true";
      action.nodes.push_back(std::move(boolean));
    } else {
      Node identifier = Leaf(Node::Type::Identifier, token_);
      identifier.text = std::string(value);
      action.nodes.push_back(std::move(identifier));
    }
    return true;
  }

  Result<bool> Number(Node& action) {
    if (const std::int32_t r = Peek(); r == '+' || r == '-') Next();
    for (;;) {
      const std::int32_t r = Next();
      // Only digits and dots belong to a number, so `1e5` is read as the number 1 and then the
      // identifier `e5`.
      if (r != '.' && !IsDigit(r)) {
        Backup();
        break;
      }
    }
    const std::string_view value = ConsumeText();
    // Integers come first so that they keep all their digits; one that does not fit in 64 bits,
    // such as 9223372036854775808, becomes a Float node.
    if (const auto integer = Integer(value)) {
      Node node = Leaf(Node::Type::Int, token_);
      node.integer = *integer;
      action.nodes.push_back(std::move(node));
      return true;
    }
    if (const auto real = Real(value)) {
      Node node = Leaf(Node::Type::Float, token_);
      node.real = *real;
      action.nodes.push_back(std::move(node));
      return true;
    }
    return Fail(fmt::format("cannot parse number {}", value));
  }

  Result<bool> Quoted(Node& action, char quote) {
    for (bool done = false; !done;) {
      const std::int32_t r = Next();
      if (r == kEnd || r == '\n') return Fail("unterminated quoted string");
      if (r == '\\') {
        const std::int32_t escaped = Next();
        // The scan ends without a closing quote, so the failure is the one for a string that
        // cannot be unquoted, not the one for an unterminated string.
        if (escaped == kEnd || escaped == '\n') done = true;
      } else if (r == quote) {
        done = true;
      }
    }
    const std::string_view value = ConsumeText();
    auto text = Unquote(value);
    if (!text) return Fail(fmt::format("unquote string {} error invalid syntax", value));
    Node node = Leaf(Node::Type::Text, token_);
    node.text = std::move(*text);
    action.nodes.push_back(std::move(node));
    return true;
  }

  Result<bool> Array(Node& action) {
    for (bool done = false; !done;) {
      const std::int32_t r = Next();
      if (r == kEnd || r == '\n') return Fail("unterminated array");
      done = r == ']';
    }
    std::string_view text = ConsumeText();
    text = text.substr(1, text.size() - 2);
    // `[*]` becomes a slice with no bound known, the same node as `[:]`.
    if (text == "*") text = ":";

    if (text.find(',') != std::string_view::npos) {
      // Each part is put back in brackets and parsed alone: `[0,2]` holds the lists of `[0]` and
      // `[2]`. Offsets inside them count from their own source, not from this action's.
      Node node = Leaf(Node::Type::Union, token_);
      for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        // After the last comma `comma` is npos, and substr cuts the oversized length at the end of
        // the text.
        std::string_view part = text.substr(from, comma - from);
        while (part.starts_with(' ')) part.remove_prefix(1);
        while (part.ends_with(' ')) part.remove_suffix(1);
        auto list = Action("[" + std::string(part) + "]");
        if (!list) return std::unexpected(std::move(list.error()));
        node.nodes.push_back(std::move(*list));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
      }
      action.nodes.push_back(std::move(node));
      return true;
    }

    // ['key'] is .key
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'' &&
        text.substr(1, text.size() - 2).find('\'') == std::string_view::npos) {
      auto list = Action("." + std::string(text.substr(1, text.size() - 2)));
      if (!list) return std::unexpected(std::move(list.error()));
      for (Node& node : list->nodes) {
        // Action can return several nodes, as `['a.b']` gives the fields a and b. Their offsets
        // belong to the nested template, so all get the place of this bracket.
        node.offset = token_;
        action.nodes.push_back(std::move(node));
      }
      return true;
    }

    // [first:last:step], each part optional: a number, then up to two more, each behind a colon.
    std::array<std::string_view, 3> parts;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t begin = at;
      if (i > 0) {
        if (at >= text.size() || text[at] != ':') break;
        ++at;
      }
      if (at < text.size() && text[at] == '-') ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      // The colon stays in the part, so that a bound left blank differs from one that is absent:
      // `[1:]` gives `1`, `:` and nothing, while `[1]` gives `1` and nothing twice.
      parts[i] = text.substr(begin, at - begin);
    }
    // Whatever the three parts did not take makes the index invalid, as in `[abc]` or `[1:2:3:4]`.
    if (at != text.size()) return Fail(fmt::format("invalid array index {}", text));
    Node node = Leaf(Node::Type::Array, token_);
    for (std::size_t i = 0; i < 3; ++i) {
      std::string_view value = parts[i];
      Bound& bound = node.bounds[i];
      if (!value.empty()) {
        if (i > 0) value.remove_prefix(1);
        // Only a colon was written, as in `[1:]`: the bound stays unknown.
        if (i > 0 && value.empty()) continue;
        const auto number = Integer(value);
        if (!number) return Fail(fmt::format("array index {} is not a number", value));
        bound.known = true;
        bound.value = *number;
      } else if (i == 1) {
        // A single index [i] is the slice [i:i+1].
        bound.known = true;
        // Needs the first bound, which the previous round has set. For `[-1]` the end is 0, and
        // `derived` tells it from a 0 written in the template.
        bound.value = node.bounds[0].value + 1;
        bound.derived = true;
      }
    }
    action.nodes.push_back(std::move(node));
    return true;
  }

  Result<bool> Filter(Node& action) {
    pos_ += 3;
    ConsumeText();
    bool begin = false;
    bool end = false;
    std::int32_t pair = 0;
    for (bool done = false; !done;) {
      const std::int32_t r = Next();
      switch (r) {
        case kEnd:
        case '\n': return Fail("unterminated filter");
        case '"':
        case '\'':
          if (!begin) {
            begin = true;
            pair = r;
            break;
          }
          // The quote is one byte, so `pos_ - 2` is the byte before it; a backslash there keeps
          // the string open.
          if (input_[pos_ - 2] != '\\' && r == pair) end = true;
          break;
        // A parenthesis ends the filter only before a quoted string opens or after it has closed,
        // so the one inside `")"` is passed over.
        case ')': done = begin == end; break;
        default: break;
      }
    }
    if (Next() != ']') return Fail("unclosed array expect ]");
    std::string_view text = ConsumeText();
    text.remove_suffix(2);

    // LEFT OP RIGHT: OP the first run of ! < > =, with something before it and after it.
    Node node = Leaf(Node::Type::Filter, token_);
    const std::size_t left_end = text.find_first_of("!<>=");
    std::size_t op_end = left_end;
    if (left_end != std::string_view::npos && left_end > 0) {
      // In `@.port>=80` the operator runs from 6 to 8, which leaves `@.port` and `80` as its
      // sides.
      op_end = text.find_first_not_of("!<>=", left_end);
      if (op_end == std::string_view::npos) op_end = text.size();
      // With nothing after the operator its last character becomes the right side: `@.a==` splits
      // into `=` and `=`, and parsing that right side fails.
      if (op_end == text.size()) --op_end;
    }
    if (left_end == std::string_view::npos || left_end == 0 || op_end <= left_end) {
      auto left = Action(std::string(text));
      if (!left) return std::unexpected(std::move(left.error()));
      node.text = "exists";
      node.nodes.push_back(std::move(*left));
      // An empty right side, so that a filter has two lists in either case.
      node.nodes.push_back(Leaf(Node::Type::List, 0));
    } else {
      auto left = Action(std::string(text.substr(0, left_end)));
      if (!left) return std::unexpected(std::move(left.error()));
      auto right = Action(std::string(text.substr(op_end)));
      if (!right) return std::unexpected(std::move(right.error()));
      node.text = std::string(text.substr(left_end, op_end - left_end));
      node.nodes.push_back(std::move(*left));
      node.nodes.push_back(std::move(*right));
    }
    action.nodes.push_back(std::move(node));
    return true;
  }

  // The steps of `text` as one action of a template of its own: the list in its braces.
  Result<Node> Action(const std::string& text) {
    // Each level parses on the call stack, so the limit turns endless nesting into an error.
    if (nesting_ >= kMaxNesting)
      return Fail(fmt::format("more than {} filters or unions inside each other", kMaxNesting));
    const std::string braced = "{" + text + "}";
    Parser parser(braced, nesting_ + 1);
    auto root = parser.Parse();
    if (!root) return std::unexpected(std::move(root.error()));
    // The braced text starts with its action, so the first node is that list. Nodes own copies of
    // their text and can outlive `braced`.
    return std::move(root->nodes.front());
  }

  std::string_view input_;
  const int nesting_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  // Bytes taken by the latest Next, for Backup.
  std::size_t width_ = 0;
  std::size_t action_start_ = 0;
  std::size_t token_ = 0;  // where the step now read starts, in its action
};

}  // namespace

Result<Node> ParseTemplate(std::string_view text) { return Parser(text, 0).Parse(); }

}  // namespace platform::json::jsonpath
