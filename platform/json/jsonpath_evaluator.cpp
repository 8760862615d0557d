// The evaluator takes a template step for step as scripts of the template language already see it
// taken elsewhere, so that a template prints the same here, quirks included: each action is
// applied to the data of its range (or to the answer) and prints what it gives, its values
// separated by one blank; `range` and `end` are counted as the language counts them; a step that
// fails hands on what it was given, which a filter that only tests for existence still takes as
// found. Where the language takes an object's members in no fixed order, they are taken here in
// the order of their keys.
#include "platform/json/jsonpath_evaluator.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/json/jsonpath_printing.h"
#include "platform/json/number.h"

namespace platform::json::jsonpath {
namespace {

// No value at all: the data of a range over nothing, or a range's null element.
struct Nothing {};
// Values of the template itself, and the bytes of a string taken one by one.
struct Text {
  std::string_view value;
};
struct Integer {
  std::int64_t value;
};
struct Real {
  double value;
};
struct Boolean {
  bool value;
};
struct Byte {
  std::uint8_t value;
};

using Item = std::variant<Nothing, Answer::Value, Text, Integer, Real, Boolean, Byte>;

// What a step gives, and why it failed, if it did.
struct Outcome {
  std::vector<Item> values;
  std::optional<std::string> error;
};

// Ranges inside ranges, at most (each is a level of the evaluation).
constexpr int kMaxRangeDepth = 1000;

// Arithmetic on the template's indexes wraps, as 64-bit integers do.
std::int64_t Add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

const Answer::Value* AsAnswer(const Item& item) { return std::get_if<Answer::Value>(&item); }

bool IsNull(const Item& item) {
  const Answer::Value* value = AsAnswer(item);
  return value != nullptr && value->kind() == Answer::Kind::Null;
}

std::string_view KindName(const Item& item) {
  if (const Answer::Value* value = AsAnswer(item)) {
    switch (value->kind()) {
      case Answer::Kind::Null: return "null";
      case Answer::Kind::Bool: return "boolean";
      case Answer::Kind::Number: return "number";
      case Answer::Kind::String: return "string";
      case Answer::Kind::Array: return "array";
      case Answer::Kind::Object: return "object";
    }
  }
  if (std::holds_alternative<Nothing>(item)) return "nothing";
  if (std::holds_alternative<Text>(item)) return "string";
  if (std::holds_alternative<Boolean>(item)) return "boolean";
  return "number";
}

// A value compared in a filter: its kind as comparisons group them, and its value.
struct Comparable {
  enum class Kind { Invalid, Bool, Int, Uint, Float, String };
  Kind kind = Kind::Invalid;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double real = 0;
  std::string text;
};

Comparable ToComparable(const Item& item) {
  Comparable c;
  using Kind = Comparable::Kind;
  if (const Answer::Value* value = AsAnswer(item)) {
    switch (value->kind()) {
      case Answer::Kind::Bool:
        c.kind = Kind::Bool;
        c.boolean = value->literal() == "true";
        break;
      case Answer::Kind::Number: {
        const std::string_view literal = value->literal();
        if (const auto integer = Integer64(literal)) {
          c.kind = Kind::Int;
          c.integer = *integer;
        } else {
          c.kind = Kind::Float;
          c.real = NumberValue(literal);
        }
        break;
      }
      case Answer::Kind::String: {
        std::string scratch;
        c.kind = Kind::String;
        c.text = std::string(value->text(scratch));
        break;
      }
      default: break;
    }
    return c;
  }
  if (const auto* text = std::get_if<Text>(&item)) {
    c.kind = Kind::String;
    c.text = std::string(text->value);
  } else if (const auto* integer = std::get_if<Integer>(&item)) {
    c.kind = Kind::Int;
    c.integer = integer->value;
  } else if (const auto* real = std::get_if<Real>(&item)) {
    c.kind = Kind::Float;
    c.real = real->value;
  } else if (const auto* boolean = std::get_if<Boolean>(&item)) {
    c.kind = Kind::Bool;
    c.boolean = boolean->value;
  } else if (const auto* byte = std::get_if<Byte>(&item)) {
    c.kind = Kind::Uint;
    c.unsigned_integer = byte->value;
  }
  return c;
}

constexpr std::string_view kBadComparisonType = "invalid type for comparison";
constexpr std::string_view kBadComparison = "incompatible types for comparison";

Result<bool> Equal(const Comparable& a, const Comparable& b) {
  using Kind = Comparable::Kind;
  if (a.kind == Kind::Invalid || b.kind == Kind::Invalid)
    return Fail(std::string(kBadComparisonType));
  if (a.kind != b.kind) {
    // Integers compare whatever their sign.
    if (a.kind == Kind::Int && b.kind == Kind::Uint)
      return a.integer >= 0 && static_cast<std::uint64_t>(a.integer) == b.unsigned_integer;
    if (a.kind == Kind::Uint && b.kind == Kind::Int)
      return b.integer >= 0 && a.unsigned_integer == static_cast<std::uint64_t>(b.integer);
    return Fail(std::string(kBadComparison));
  }
  switch (a.kind) {
    case Kind::Bool: return a.boolean == b.boolean;
    case Kind::Int: return a.integer == b.integer;
    case Kind::Uint: return a.unsigned_integer == b.unsigned_integer;
    case Kind::Float: return a.real == b.real;
    case Kind::String: return a.text == b.text;
    case Kind::Invalid: break;
  }
  return false;
}

Result<bool> Less(const Comparable& a, const Comparable& b) {
  using Kind = Comparable::Kind;
  if (a.kind == Kind::Invalid || b.kind == Kind::Invalid)
    return Fail(std::string(kBadComparisonType));
  if (a.kind != b.kind) {
    if (a.kind == Kind::Int && b.kind == Kind::Uint)
      return a.integer < 0 || static_cast<std::uint64_t>(a.integer) < b.unsigned_integer;
    if (a.kind == Kind::Uint && b.kind == Kind::Int)
      return b.integer >= 0 && a.unsigned_integer < static_cast<std::uint64_t>(b.integer);
    return Fail(std::string(kBadComparison));
  }
  switch (a.kind) {
    case Kind::Bool: return Fail(std::string(kBadComparisonType));
    case Kind::Int: return a.integer < b.integer;
    case Kind::Uint: return a.unsigned_integer < b.unsigned_integer;
    case Kind::Float: return a.real < b.real;
    case Kind::String: return a.text < b.text;
    case Kind::Invalid: break;
  }
  return false;
}

Result<bool> Compare(std::string_view op, const Comparable& a, const Comparable& b) {
  if (op == "==") return Equal(a, b);
  if (op == "!=") {
    auto equal = Equal(a, b);
    if (!equal) return equal;
    return !*equal;
  }
  if (op == "<") return Less(a, b);
  if (op == "<=" || op == ">") {
    auto less = Less(a, b);
    if (!less) return less;
    bool less_or_equal = *less;
    if (!less_or_equal) {
      auto equal = Equal(a, b);
      if (!equal) return equal;
      less_or_equal = *equal;
    }
    return op == "<=" ? less_or_equal : !less_or_equal;
  }
  if (op == ">=") {
    auto less = Less(a, b);
    if (!less) return less;
    return !*less;
  }
  return Fail(fmt::format("unrecognized filter operator {}", op));
}

// The values below a value, as a wildcard and a recursive descent take them: an object's member
// values in the order of their keys, an array's elements, a string's bytes.
void Children(const Item& item, std::vector<Item>& out) {
  if (const Answer::Value* value = AsAnswer(item)) {
    switch (value->kind()) {
      case Answer::Kind::Object: {
        std::vector<Answer::Member> members;
        std::vector<std::string> keys;
        value->SortedMembers(members, keys);
        for (const Answer::Member& member : members) out.emplace_back(member.value);
        return;
      }
      case Answer::Kind::Array:
        for (const Answer::Value element : value->children()) out.emplace_back(element);
        return;
      case Answer::Kind::String: {
        std::string scratch;
        for (const char c : value->text(scratch))
          out.emplace_back(Byte{static_cast<std::uint8_t>(c)});
        return;
      }
      default: return;
    }
  }
  if (const auto* text = std::get_if<Text>(&item)) {
    for (const char c : text->value) out.emplace_back(Byte{static_cast<std::uint8_t>(c)});
  }
}

void Print(const Item& item, std::string& out, std::string& scratch) {
  if (const Answer::Value* value = AsAnswer(item)) {
    switch (value->kind()) {
      case Answer::Kind::Null:
      case Answer::Kind::Bool: out += value->literal(); return;
      case Answer::Kind::Number: AppendNumberText(out, value->literal()); return;
      case Answer::Kind::String: out += value->text(scratch); return;
      case Answer::Kind::Array:
      case Answer::Kind::Object: AppendCompactJSON(out, *value); return;
    }
  }
  if (std::holds_alternative<Nothing>(item)) {
    out += "<no value>";
  } else if (const auto* text = std::get_if<Text>(&item)) {
    out += text->value;
  } else if (const auto* integer = std::get_if<Integer>(&item)) {
    fmt::format_to(std::back_inserter(out), "{}", integer->value);
  } else if (const auto* real = std::get_if<Real>(&item)) {
    AppendGeneralNumber(out, real->value);
  } else if (const auto* boolean = std::get_if<Boolean>(&item)) {
    out += boolean->value ? "true" : "false";
  } else if (const auto* byte = std::get_if<Byte>(&item)) {
    fmt::format_to(std::back_inserter(out), "{}", byte->value);
  }
}

class Evaluator {
 public:
  explicit Evaluator(const Node& root) : root_(root) {}

  Result<std::string> Run(const Answer::Value& data) {
    std::string out;
    if (auto error = FindResults(AsData(data), 0, &out, 0)) return Fail(std::move(*error));
    return out;
  }

 private:
  // The data of a range's element: a null element is no value at all.
  static Item AsData(const Item& item) {
    if (IsNull(item)) return Nothing{};
    return item;
  }

  // Applies the template's nodes from `from` on to `data`, printing into `out` (nowhere when
  // null), up to the end of the range they are in.
  std::optional<std::string> FindResults(const Item& data, std::size_t from, std::string* out,
                                         int depth) {
    if (depth > kMaxRangeDepth)
      return fmt::format("more than {} ranges inside each other", kMaxRangeDepth);
    const std::vector<Node>& nodes = root_.nodes;
    std::vector<Item> current;  // made when a node needs it: most print directly
    for (std::size_t i = from; i < nodes.size(); ++i) {
      // Text, and a path of members, print at once: nothing between them counts ranges.
      if (begin_range_ == 0 && end_range_ == 0 && Direct(data, nodes[i], out)) continue;
      if (begin_range_ == 0 && end_range_ == 0) {
        if (auto range = RangeOverArray(data, nodes[i], depth > 0)) {
          if (range->error) return range->error;
          ++in_range_;
          bool any = false;
          if (range->array) {
            for (const Answer::Value element : range->array->children()) {
              any = true;
              if (auto error = FindResults(AsData(element), i + 1, out, depth + 1)) return error;
            }
          }
          if (!any) {
            if (auto error = FindResults(Nothing{}, i + 1, nullptr, depth + 1)) return error;
          }
          --in_range_;
          i = AfterLastEnd(i);
          continue;
        }
      }
      Outcome results;
      if (in_range_ > 0 && IsEnd(nodes[i])) {
        // As the walk takes it, without a list of values for each element of a range.
        ++end_range_;
      } else {
        if (current.empty()) current.push_back(data);
        results = Walk(current, nodes[i], root_, depth > 0);
        if (results.error) return results.error;
      }
      // An end closes the range being read.
      if (end_range_ > 0 && end_range_ <= in_range_) {
        --end_range_;
        last_end_ = i;
        break;
      }
      if (begin_range_ > 0) {
        --begin_range_;
        ++in_range_;
        if (!results.values.empty()) {
          for (const Item& value : results.values) {
            if (auto error = FindResults(AsData(value), i + 1, out, depth + 1)) return error;
          }
        } else {
          // Read through to the range's end, printing nothing.
          if (auto error = FindResults(Nothing{}, i + 1, nullptr, depth + 1)) return error;
        }
        --in_range_;
        i = AfterLastEnd(i);
        continue;
      }
      if (out != nullptr) PrintResults(results.values, *out);
    }
    return std::nullopt;
  }

  // Where to go on after the range at `i`: at the end last read, when it lies after it.
  std::size_t AfterLastEnd(std::size_t i) const {
    if (last_end_ && *last_end_ > i && *last_end_ < root_.nodes.size()) return *last_end_;
    return i;
  }

  // `{range .a.b[*]}` over an answer's value, taken as the walk takes it but without a list of the
  // elements: the array (none when a member is missing or null), or why it is not one. Nothing for
  // any other node.
  struct ArrayRange {
    std::optional<Answer::Value> array;
    std::optional<std::string> error;
  };
  static std::optional<ArrayRange> RangeOverArray(const Item& data, const Node& node,
                                                  bool relative) {
    if (node.type != Node::Type::List || node.nodes.size() < 2) return std::nullopt;
    const std::vector<Node>& steps = node.nodes;
    if (steps.front().type != Node::Type::Identifier || steps.front().text != "range")
      return std::nullopt;
    const Node& last = steps.back();
    if (last.type != Node::Type::Array || last.bounds[0].known || last.bounds[1].known ||
        last.bounds[2].known)
      return std::nullopt;
    for (std::size_t k = 1; k + 1 < steps.size(); ++k)
      if (steps[k].type != Node::Type::Field) return std::nullopt;
    const Answer::Value* value = AsAnswer(data);
    if (value == nullptr) return std::nullopt;
    ArrayRange range;
    std::optional<Answer::Value> at = *value;
    for (std::size_t k = 1; k + 1 < steps.size(); ++k) {
      at = at->Find(steps[k].text);
      if (!at) return range;
    }
    if (at->kind() == Answer::Kind::Null) return range;
    if (at->kind() != Answer::Kind::Array) {
      range.error = fmt::format("{} at {} is not array or slice", KindName(Item{*at}),
                                Where(node, last, relative));
      return range;
    }
    range.array = *at;
    return range;
  }

  static bool IsEnd(const Node& node) {
    return node.type == Node::Type::List && node.nodes.size() == 1 &&
           node.nodes.front().type == Node::Type::Identifier && node.nodes.front().text == "end";
  }

  // Prints text, or the value at a path of members, as the walk would print them; false for any
  // other node.
  bool Direct(const Item& data, const Node& node, std::string* out) {
    // Text outside braces, and quoted text alone in them (`{"\n"}`).
    const Node* text = &node;
    if (node.type == Node::Type::List && node.nodes.size() == 1) text = &node.nodes.front();
    if (text->type == Node::Type::Text) {
      if (out != nullptr) *out += text->text;
      return true;
    }
    if (node.type != Node::Type::List || node.nodes.empty()) return false;
    for (const Node& step : node.nodes)
      if (step.type != Node::Type::Field) return false;
    const Answer::Value* value = AsAnswer(data);
    if (value == nullptr) return true;
    std::optional<Answer::Value> at = *value;
    for (const Node& step : node.nodes) {
      at = at->Find(step.text);
      if (!at) return true;
    }
    if (out != nullptr) Print(*at, *out, scratch_);
    return true;
  }

  void PrintResults(const std::vector<Item>& values, std::string& out) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ' ';
      Print(values[i], out, scratch_);
    }
  }

  // `list` holds `node`; `relative`: the list applies to a range's element or a filter's.
  Outcome Walk(const std::vector<Item>& input, const Node& node, const Node& list, bool relative) {
    switch (node.type) {
      case Node::Type::List: return List(input, node, relative);
      case Node::Type::Text: return {{Text{node.text}}, {}};
      case Node::Type::Field: return Field(input, node);
      case Node::Type::Array: return Array(input, node, list, relative);
      case Node::Type::Filter: return Filter(input, node, list, relative);
      case Node::Type::Int: return Repeat(input, Integer{node.integer});
      case Node::Type::Float: return Repeat(input, Real{node.real});
      case Node::Type::Bool: return Repeat(input, Boolean{node.boolean});
      case Node::Type::Wildcard: return Wildcard(input);
      case Node::Type::Recursive: return {Recursive(input), {}};
      case Node::Type::Union: return Union(input, node);
      case Node::Type::Identifier: return Identifier(input, node);
    }
    return {input, "unexpected node"};
  }

  Outcome List(const std::vector<Item>& input, const Node& list, bool relative) {
    Outcome current{input, {}};
    for (const Node& node : list.nodes) {
      current = Walk(current.values, node, list, relative);
      if (current.error) return current;
    }
    return current;
  }

  // The path that led to `node`, for an error: the list's text before it.
  static std::string Where(const Node& list, const Node& node, bool relative) {
    std::string_view before = std::string_view(list.source).substr(0, node.offset);
    while (before.starts_with(' ')) before.remove_prefix(1);
    if (before.starts_with("range ")) before.remove_prefix(6);
    while (before.starts_with(' ')) before.remove_prefix(1);
    while (before.ends_with(' ')) before.remove_suffix(1);
    if (before.empty()) return relative ? "@" : "$";
    return std::string(before);
  }

  static Outcome Repeat(const std::vector<Item>& input, const Item& value) {
    return {std::vector<Item>(input.size(), value), {}};
  }

  static Outcome Field(const std::vector<Item>& input, const Node& node) {
    Outcome outcome;
    for (const Item& item : input) {
      const Answer::Value* value = AsAnswer(item);
      if (value == nullptr) continue;
      if (auto found = value->Find(node.text)) outcome.values.emplace_back(*found);
    }
    return outcome;
  }

  static Outcome Array(const std::vector<Item>& input, const Node& node, const Node& list,
                       bool relative) {
    Outcome outcome;
    for (const Item& item : input) {
      if (IsNull(item) || std::holds_alternative<Nothing>(item)) continue;
      const Answer::Value* value = AsAnswer(item);
      if (value == nullptr || value->kind() != Answer::Kind::Array) {
        return {input, fmt::format("{} at {} is not array or slice", KindName(item),
                                   Where(list, node, relative))};
      }
      std::int64_t length = 0;
      for (auto it = value->children().begin(); it != value->children().end(); ++it) ++length;
      std::array<Bound, 3> bounds = node.bounds;
      if (!bounds[0].known) bounds[0].value = 0;
      if (bounds[0].value < 0) bounds[0].value = Add(bounds[0].value, length);
      if (!bounds[1].known) bounds[1].value = length;
      if (bounds[1].value < 0 || (bounds[1].value == 0 && bounds[1].derived))
        bounds[1].value = Add(bounds[1].value, length);
      const std::int64_t first = bounds[0].value;
      const std::int64_t last = bounds[1].value;
      // Asking for no elements is no error, and ends the step.
      if (first == last) return outcome;
      if (first >= length || first < 0) {
        return {input,
                fmt::format("array index out of bounds: index {}, length {}", first, length)};
      }
      if (last > length || last < 0) {
        return {input, fmt::format("array index out of bounds: index {}, length {}", Add(last, -1),
                                   length)};
      }
      if (first > last) {
        return {input,
                fmt::format("starting index {} is greater than ending index {}", first, last)};
      }
      std::int64_t step = 1;
      if (bounds[2].known) {
        if (bounds[2].value <= 0) return {input, "step must be > 0"};
        step = bounds[2].value;
      }
      outcome.values.reserve(outcome.values.size() +
                             static_cast<std::size_t>((last - first + step - 1) / step));
      std::int64_t index = 0;
      for (const Answer::Value element : value->children()) {
        if (index >= last) break;
        if (index >= first && (index - first) % step == 0) outcome.values.emplace_back(element);
        ++index;
      }
    }
    return outcome;
  }

  Outcome Filter(const std::vector<Item>& input, const Node& node, const Node& list,
                 bool relative) {
    Outcome outcome;
    const Node& left_list = node.nodes[0];
    const Node& right_list = node.nodes[1];
    for (const Item& item : input) {
      const Answer::Value* value = AsAnswer(item);
      if (value == nullptr || value->kind() != Answer::Kind::Array) {
        return {input, fmt::format("{} at {} is not array or slice and cannot be filtered",
                                   KindName(item), Where(list, node, relative))};
      }
      for (const Answer::Value element : value->children()) {
        const std::vector<Item> one{element};
        Outcome lefts = List(one, left_list, true);
        if (node.text == "exists") {
          if (!lefts.values.empty()) outcome.values.emplace_back(element);
          continue;
        }
        if (lefts.error) return {input, lefts.error};
        if (lefts.values.empty()) continue;
        if (lefts.values.size() > 1) return {input, "can only compare one element at a time"};
        Outcome rights = List(one, right_list, true);
        if (rights.error) return {input, rights.error};
        if (rights.values.empty()) continue;
        if (rights.values.size() > 1) return {input, "can only compare one element at a time"};
        auto pass =
            Compare(node.text, ToComparable(lefts.values[0]), ToComparable(rights.values[0]));
        if (!pass) return {outcome.values, pass.error().text()};
        if (*pass) outcome.values.emplace_back(element);
      }
    }
    return outcome;
  }

  static Outcome Wildcard(const std::vector<Item>& input) {
    Outcome outcome;
    for (const Item& item : input) Children(item, outcome.values);
    return outcome;
  }

  static std::vector<Item> Recursive(const std::vector<Item>& input) {
    std::vector<Item> result;
    for (const Item& item : input) {
      std::vector<Item> children;
      Children(item, children);
      if (children.empty()) continue;
      result.push_back(item);
      std::vector<Item> below = Recursive(children);
      result.insert(result.end(), below.begin(), below.end());
    }
    return result;
  }

  Outcome Union(const std::vector<Item>& input, const Node& node) {
    Outcome outcome;
    for (const Node& list : node.nodes) {
      Outcome part = List(input, list, true);
      if (part.error) return {input, part.error};
      outcome.values.insert(outcome.values.end(), part.values.begin(), part.values.end());
    }
    return outcome;
  }

  Outcome Identifier(const std::vector<Item>& input, const Node& node) {
    if (node.text == "range") {
      ++begin_range_;
      return {input, {}};
    }
    if (node.text == "end") {
      if (in_range_ > 0) {
        ++end_range_;
        return {};
      }
      return {{}, "not in range, nothing to end"};
    }
    return {input, fmt::format("unrecognized identifier {}", node.text)};
  }

  const Node& root_;
  int begin_range_ = 0;
  int in_range_ = 0;
  int end_range_ = 0;
  std::optional<std::size_t> last_end_;
  std::string scratch_;
};

}  // namespace

Result<std::string> Evaluate(const Node& root, const Answer::Value& data) {
  return Evaluator(root).Run(data);
}

}  // namespace platform::json::jsonpath
