#include "platform/yaml/emitter.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/answer.h"
#include "platform/json/exact_integer.h"
#include "platform/json/number.h"
#include "platform/json/runs.h"
#include "platform/sys/ordered_work.h"
#include "platform/sys/threads.h"
#include "platform/text/text.h"
#include "platform/yaml/emitter_order.h"
#include "platform/yaml/emitter_style.h"

namespace platform::yaml {
namespace {

using internal::Analysis;
using internal::Analyze;
using internal::Decode;
using internal::Escape;
using internal::FormatNumber;
using internal::IsBreak;
using internal::IsLetters;
using internal::IsPrintable;
using internal::Requested;
using internal::Select;
using internal::Style;

// Where a node stands; it decides indentation and which scalar styles may be used.
struct Context {
  bool mapping = false;        // a key or a value of a block mapping
  bool simple_key = false;     // a key written inline, right before ": "
  bool sequence_item = false;  // an element of a block sequence, right after "- "
};

// Where blanks go around an indicator.
struct IndicatorSpacing {
  bool blank_before = false;   // a blank before it, unless the text already ends in one
  bool acts_as_blank = false;  // what follows needs no blank of its own (an opening bracket)
  bool counts_as_indentation =
      false;  // a line of indentation only stays one (the block "-", "?", ":")
};

// Longest key written inline before ": "; longer ones use the explicit "? " form.
constexpr std::size_t kMaxSimpleKey = 128;
// Lines of the compact layout are folded at the first single blank past this column.
constexpr int kFoldColumn = 80;

// A text and how it is written, kept to be taken again for the same text.
struct KnownText {
  std::string text;
  Analysis analysis;
  Style requested = Style::Plain;
  bool known = false;
};

// The keys of one mapping: their order (byte order, as sorted, for keys of ASCII letters only,
// which are in natural order already; otherwise by code points) and how each is written; and
// for each key, the last string value written under it (the items of a list share many).
struct MappingKeys {
  std::vector<std::string> texts;
  std::vector<std::size_t> order;
  std::vector<Analysis> analyses;
  std::vector<Style> requested;
  std::vector<KnownText> values;
};

// The last few key lists of one level, the oldest replaced first.
struct KnownKeys {
  std::array<MappingKeys, 4> lists;
  std::size_t next = 0;
};

// A key's code points, for the natural order.
void CodePoints(std::string_view value, internal::Key& key) {
  key.clear();
  for (std::size_t i = 0; i < value.size();) {
    const text::CodePoint cp = Decode(value, i);
    key += cp.value;
    i += cp.length;
  }
}

// How the keys of a mapping are ordered and written.
template <class Text>
void Learn(const std::vector<Text>& texts, MappingKeys& known, std::vector<internal::Key>& keys) {
  known.texts.resize(texts.size());
  known.analyses.resize(texts.size());
  known.requested.resize(texts.size());
  known.values.assign(texts.size(), KnownText{});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    known.texts[i].assign(texts[i]);
    known.analyses[i] = Analyze(texts[i]);
    known.requested[i] = Requested(texts[i], known.analyses[i]);
  }
  known.order.resize(texts.size());
  if (std::all_of(texts.begin(), texts.end(), IsLetters)) {
    for (std::size_t i = 0; i < texts.size(); ++i) known.order[i] = i;
  } else {
    keys.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) CodePoints(texts[i], keys[i]);
    known.order = internal::NaturalOrder(keys);
  }
}

// The kept lists of the keys `texts`, learnt in the place of the oldest when none is kept.
template <class Text>
MappingKeys& Known(const std::vector<Text>& texts, KnownKeys& level,
                   std::vector<internal::Key>& keys) {
  for (MappingKeys& known : level.lists) {
    if (std::equal(texts.begin(), texts.end(), known.texts.begin(), known.texts.end()))
      return known;
  }
  MappingKeys& known = level.lists[level.next];
  level.next = (level.next + 1) % level.lists.size();
  Learn(texts, known, keys);
  return known;
}

// The text of one document: writes scalars in their styles, indicators and indentation, and tracks
// the column and whether the line so far holds only indentation, so that each node starts on the
// right line at the right column.
class BlockWriter {
 public:
  explicit BlockWriter(Layout layout, const json::PieceSink* piece)
      : layout_(layout),
        wide_(layout == Layout::Wide),
        best_indent_(wide_ ? 4 : 2),
        fold_(layout == Layout::Compact),
        piece_(piece) {}

  std::string Finish() {
    WriteIndent();
    return std::move(out_);
  }

  // Hands on what is left; Finish's text when no sink was given.
  void FinishPieces() {
    WriteIndent();
    if (!out_.empty()) (*piece_)(out_);
    out_.clear();
  }

 protected:
  void Scalar(std::string_view value, Style requested, Context context) {
    Scalar(value, requested, context, Analyze(value));
  }

  void Scalar(std::string_view value, Style requested, Context context, const Analysis& analysis) {
    const Style style = Select(requested, analysis, value, context.simple_key);
    const int parent = indent_;
    IncreaseIndent(true, false, context.sequence_item);
    const bool allow_breaks = fold_ && !context.simple_key;
    switch (style) {
      case Style::Plain: WritePlain(value, allow_breaks, analysis); break;
      case Style::SingleQuoted: WriteSingleQuoted(value, allow_breaks); break;
      case Style::DoubleQuoted: WriteDoubleQuoted(value, allow_breaks); break;
      case Style::Literal: WriteLiteral(value, parent, analysis.ascii); break;
    }
    indent_ = parent;
  }

  // Wide: the next multiple of four, or two past a "- ". Compact: two more.
  void IncreaseIndent(bool flow, bool indentless, bool sequence_item) {
    if (indent_ < 0) {
      indent_ = flow ? best_indent_ : 0;
    } else if (!indentless) {
      if (!wide_) indent_ += best_indent_;
      else if (sequence_item) indent_ += 2;
      else indent_ = best_indent_ * ((indent_ + best_indent_) / best_indent_);
    }
  }

  // Whether WriteIndent starts a new line: unless the line holds only indentation up to the
  // node's column, as after an item that ended at the start of a line.
  bool IndentBreaksLine() const {
    const int indent = std::max(indent_, 0);
    return !indention_ || column_ > indent || (column_ == indent && !whitespace_);
  }

  // Where the text ends, as far as what follows depends on it.
  struct LineEnd {
    int column = 0;
    bool whitespace = false;
    bool indention = false;
  };

  // A helper's run of items is written into `text` (its buffer, used again) as if the item before
  // it had ended within its line, as most items do, at indentation `indent`: the run starts with
  // a line break and its first item's indentation.
  void StartRun(int indent, std::string& text) {
    out_.swap(text);
    indent_ = indent;
    column_ = std::max(indent, 0) + 1;
    whitespace_ = indention_ = false;
  }
  // The run's text goes back to `text`; where it ended.
  LineEnd EndRun(std::string& text) {
    out_.swap(text);
    return {column_, whitespace_, indention_};
  }

  // Adds a helper's run of items (StartRun), which ended at `end`, to the text; every piece handed
  // on ends with a line break. After an item that ended at the start of a line (a literal block
  // keeps its final line break), the line holds only its first column_ blanks: the run's line
  // break and those blanks are left out, as WriteIndent would leave them out.
  void TakeRun(std::string_view text, const LineEnd& end) {
    TakeRunText(text);
    column_ = end.column;
    whitespace_ = end.whitespace;
    indention_ = end.indention;
  }

  void TakeRunText(std::string_view text) {
    const std::size_t last_break = text.rfind('\n');
    if (IndentBreaksLine()) {
      out_ += '\n';
      (*piece_)(out_);
      out_.assign(text.substr(last_break + 1));
      if (last_break > 0) (*piece_)(text.substr(1, last_break));
      return;
    }
    const std::size_t from = 1 + static_cast<std::size_t>(column_);
    const std::size_t first_break = text.find('\n', from);
    if (first_break == std::string_view::npos) {
      out_ += text.substr(from);
      return;
    }
    out_ += text.substr(from, first_break + 1 - from);
    (*piece_)(out_);
    out_.assign(text.substr(last_break + 1));
    if (last_break > first_break) (*piece_)(text.substr(first_break + 1, last_break - first_break));
  }

  void WritePlain(std::string_view value, bool allow_breaks, const Analysis& analysis) {
    const bool quiet = analysis.quiet;
    if (!value.empty() && !whitespace_) Put(' ');
    // Without blanks there is nowhere to fold; ASCII takes a column a byte.
    if (quiet || std::all_of(value.begin(), value.end(), [](char c) {
          return c != ' ' && static_cast<unsigned char>(c) < 0x80;
        })) {
      out_ += value;
      column_ += static_cast<int>(value.size());
      whitespace_ = false;
      indention_ = false;
      return;
    }
    bool spaces = false;
    for (std::size_t i = 0; i < value.size();) {
      if (value[i] == ' ') {
        const bool single = i + 1 >= value.size() || value[i + 1] != ' ';
        if (allow_breaks && !spaces && column_ > kFoldColumn && single) WriteIndent();
        else Put(' ');
        spaces = true;
        ++i;
      } else {
        // The run up to the next blank, a column for each character.
        const std::size_t end = std::min(value.find(' ', i), value.size());
        out_.append(value, i, end - i);
        if (analysis.ascii) {
          column_ += static_cast<int>(end - i);
          i = end;
        }
        for (; i < end; ++i) column_ += (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
        indention_ = false;
        spaces = false;
      }
    }
    whitespace_ = false;
    indention_ = false;
  }

  void WriteSingleQuoted(std::string_view value, bool allow_breaks) {
    WriteIndicator("'", {.blank_before = true});
    bool spaces = false;
    for (std::size_t i = 0; i < value.size();) {
      if (value[i] == ' ') {
        const bool inner = i > 0 && i + 1 < value.size() && value[i + 1] != ' ';
        if (allow_breaks && !spaces && column_ > kFoldColumn && inner) WriteIndent();
        else Put(' ');
        spaces = true;
        ++i;
      } else {
        if (value[i] == '\'') Put('\'');
        i = WriteCharAt(value, i);
        indention_ = false;
        spaces = false;
      }
    }
    WriteIndicator("'");
    whitespace_ = false;
    indention_ = false;
  }

  void WriteDoubleQuoted(std::string_view value, bool allow_breaks) {
    WriteIndicator("\"", {.blank_before = true});
    bool spaces = false;
    for (std::size_t i = 0; i < value.size();) {
      const text::CodePoint cp = Decode(value, i);
      const char32_t c = cp.value;
      if (!IsPrintable(c) || IsBreak(c) || c == '"' || c == '\\') {
        Put('\\');
        for (char e : Escape(c)) Put(e);
        spaces = false;
        i += cp.length;
      } else if (c == ' ') {
        if (allow_breaks && !spaces && column_ > kFoldColumn && i != 0 && i + 1 != value.size()) {
          WriteIndent();
          // A blank that starts the next line would be taken for indentation: escape it.
          if (value[i + 1] == ' ') Put('\\');
        } else {
          Put(' ');
        }
        spaces = true;
        ++i;
      } else {
        i = WriteCharAt(value, i);
        spaces = false;
      }
    }
    WriteIndicator("\"");
    whitespace_ = false;
    indention_ = false;
  }

  // `parent` is the indentation of the collection holding the scalar (-1 at the top); `ascii`: no
  // byte of the text is beyond ASCII.
  void WriteLiteral(std::string_view value, int parent, bool ascii) {
    WriteIndicator("|", {.blank_before = true});
    // A first line that starts with a blank (or is empty) cannot show the block's indentation,
    // so it is given: the distance from the parent's indentation to the block's.
    if (value.front() == ' ' || value.front() == '\n') {
      WriteIndicator(std::string(1, static_cast<char>('0' + (indent_ - std::max(parent, 0)))));
    }
    // Chomping: "-" drops the missing final line break, "+" keeps the extra ones.
    if (value.back() != '\n') {
      WriteIndicator("-");
    } else if (value.size() == 1 || value[value.size() - 2] == '\n') {
      WriteIndicator("+");
    }
    PutBreak();
    indention_ = true;
    whitespace_ = true;
    for (std::size_t i = 0; i < value.size();) {
      if (value[i] == '\n') {
        PutBreak();
        indention_ = true;
        ++i;
        continue;
      }
      // A line at a time: its characters are copied as they are, a column each.
      const std::size_t end = std::min(value.find('\n', i), value.size());
      WriteIndent();
      out_.append(value, i, end - i);
      if (ascii) {
        column_ += static_cast<int>(end - i);
        i = end;
      }
      for (; i < end; ++i) column_ += (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
      indention_ = false;
    }
  }

  // Empty collections are written in flow style: {} and [].
  void WriteEmpty(std::string_view open, std::string_view close) {
    WriteIndicator(open, {.blank_before = true, .acts_as_blank = true});
    WriteIndicator(close);
  }

  // Starts a new line unless the current one holds only indentation up to the wanted column.
  void WriteIndent() {
    const int indent = std::max(indent_, 0);
    if (IndentBreaksLine()) PutBreak();
    if (column_ < indent) {
      out_.append(static_cast<std::size_t>(indent - column_), ' ');
      column_ = indent;
    }
    whitespace_ = true;
    indention_ = true;
  }

  void WriteIndicator(std::string_view indicator, IndicatorSpacing spacing = {}) {
    if (spacing.blank_before && !whitespace_) Put(' ');
    out_ += indicator;
    column_ += static_cast<int>(indicator.size());
    whitespace_ = spacing.acts_as_blank;
    indention_ = indention_ && spacing.counts_as_indentation;
  }

  void Put(char c) {
    out_ += c;
    ++column_;
  }

  void PutBreak() {
    out_ += '\n';
    column_ = 0;
    if (piece_ != nullptr && out_.size() >= json::kPieceBytes) {
      (*piece_)(out_);
      out_.clear();
    }
  }

  // Copies the character at `i` (one column, however many bytes) and returns the next offset.
  std::size_t WriteCharAt(std::string_view value, std::size_t i) {
    std::size_t next = i + 1;
    while (next < value.size() && (static_cast<unsigned char>(value[next]) & 0xC0) == 0x80) ++next;
    out_.append(value, i, next - i);
    ++column_;
    return next;
  }

  const Layout layout_;
  const bool wide_;
  const int best_indent_;
  const bool fold_;
  const json::PieceSink* piece_;  // when set, takes the text a piece at a time
  std::string out_;
  int column_ = 0;
  int indent_ = -1;         // indentation of the innermost open node; -1 before the top one
  bool whitespace_ = true;  // the last character written was white space (or nothing yet)
  bool indention_ = true;   // the current line holds only indentation so far
};

// Walks one value and writes each node where it stands.
class Emitter : public BlockWriter {
 public:
  // Helper threads may write the items of a sequence of at least `helpers_from` bytes; 0: never.
  explicit Emitter(Layout layout, const json::PieceSink* piece = nullptr,
                   std::size_t helpers_from = 0)
      : BlockWriter(layout, piece), helpers_from_(helpers_from) {}

  Result<void> Node(const nlohmann::json& value, Context context, std::size_t depth) {
    switch (value.type()) {
      case nlohmann::json::value_t::null: Scalar("null", Style::Plain, context); return {};
      case nlohmann::json::value_t::boolean:
        Scalar(value.get<bool>() ? "true" : "false", Style::Plain, context);
        return {};
      case nlohmann::json::value_t::number_integer:
        Scalar(fmt::format("{}", value.get<std::int64_t>()), Style::Plain, context);
        return {};
      case nlohmann::json::value_t::number_unsigned:
        Scalar(fmt::format("{}", value.get<std::uint64_t>()), Style::Plain, context);
        return {};
      case nlohmann::json::value_t::number_float:
        Scalar(FormatNumber(value.get<double>()), Style::Plain, context);
        return {};
      case nlohmann::json::value_t::string:
        String(value.get_ref<const std::string&>(), context);
        return {};
      case nlohmann::json::value_t::array:
        if (depth >= kMaxEmitDepth) return TooDeep();
        return Sequence(value, value, context, depth + 1);
      case nlohmann::json::value_t::object: {
        if (depth >= kMaxEmitDepth) return TooDeep();
        std::vector<std::string> texts;
        std::vector<const nlohmann::json*> values;
        texts.reserve(value.size());
        values.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
          texts.push_back(Valid(it.key()));
          values.push_back(&it.value());
        }
        return Mapping(texts, values, context, depth + 1);
      }
      case nlohmann::json::value_t::binary:
        if (auto digits = json::ExactIntegerDigits(value)) {
          Scalar(*digits, Style::Plain, context);
          return {};
        }
        return Fail("yaml: unsupported value: binary");
      case nlohmann::json::value_t::discarded: break;
    }
    return Fail("yaml: unsupported value: discarded");
  }

  Result<void> Node(const json::Answer::Value& value, Context context, std::size_t depth) {
    switch (value.kind()) {
      case json::Answer::Kind::Null:
      case json::Answer::Kind::Bool: Scalar(value.literal(), Style::Plain, context); return {};
      case json::Answer::Kind::Number: {
        const std::string_view literal = value.literal();
        if (auto digits = json::IntegerBeyondDouble(literal)) {
          Scalar(*digits, Style::Plain, context);
        } else {
          Scalar(FormatNumber(json::NumberValue(literal)), Style::Plain, context);
        }
        return {};
      }
      case json::Answer::Kind::String: {
        // An indexed answer's text is valid UTF-8: the index repairs it first.
        Text(value.text(scratch_), context);
        return {};
      }
      case json::Answer::Kind::Array:
        if (depth >= kMaxEmitDepth) return TooDeep();
        return Sequence(value, value.children(), context, depth + 1);
      case json::Answer::Kind::Object: {
        if (depth >= kMaxEmitDepth) return TooDeep();
        // Lists kept for each level: no allocation per mapping.
        if (members_.size() <= depth) members_.resize(depth + 1);
        MemberLists& lists = members_[depth];
        value.SortedMembers(lists.members, lists.escaped);
        lists.texts.clear();
        lists.values.clear();
        for (const json::Answer::Member& member : lists.members) {
          lists.texts.push_back(member.key);
          lists.values.push_back(member.value);
        }
        return Mapping(lists.texts, lists.values, context, depth + 1);
      }
    }
    return {};
  }

 private:
  static Result<void> TooDeep() {
    return Fail(fmt::format("yaml: nesting deeper than {} levels", kMaxEmitDepth));
  }

  // `items` iterates the sequence's elements.
  template <class Container, class ItemRange>
  Result<void> Sequence(const Container& sequence, const ItemRange& items, Context context,
                        std::size_t depth) {
    if (sequence.empty()) {
      WriteEmpty("[", "]");
      return {};
    }
    const int parent = indent_;
    // The compact layout puts the dashes of a mapping value in its key's column.
    IncreaseIndent(false, !wide_ && context.mapping && !indention_, context.sequence_item);
    if constexpr (std::is_same_v<Container, json::Answer::Value>) {
      // The cores are counted only once a sequence is large enough to share.
      if (helpers_from_ > 0 && sequence.extent() >= helpers_from_ && sys::HelperThreads() > 0) {
        if (const std::vector<json::Answer::Value> starts = json::RunStarts(sequence);
            !starts.empty()) {
          auto r = ItemsInRuns(sequence, starts, depth);
          indent_ = parent;
          return r;
        }
      }
    }
    auto r = WriteItems(items, depth);
    indent_ = parent;
    return r;
  }

  template <class ItemRange>
  Result<void> WriteItems(const ItemRange& items, std::size_t depth) {
    for (const auto& item : items) {
      WriteIndent();
      WriteIndicator("-", {.blank_before = true, .counts_as_indentation = true});
      if (auto r = Node(item, Context{.sequence_item = true}, depth); !r) return r;
    }
    return {};
  }

  // What a helper's run of items left: its result, and where its text ends (what the next item's
  // start depends on).
  struct WrittenRun {
    Result<void> result;
    LineEnd end;
  };

  // A large sequence's items, written a run at a time by helper threads and handed on in order:
  // the same text, made on more cores.
  Result<void> ItemsInRuns(const json::Answer::Value& sequence,
                           const std::vector<json::Answer::Value>& starts, std::size_t depth) {
    std::vector<WrittenRun> ends(starts.size());
    Result<void> result;
    std::size_t taken = 0;
    const std::size_t helpers = sys::HelperThreads();
    sys::MakeInOrder(
        starts.size(), helpers, json::RunsAhead(helpers),
        [&](std::size_t run, std::string& text) {
          Emitter emitter(layout_);
          emitter.StartRun(indent_, text);
          ends[run].result = emitter.WriteItems(json::RunElements(sequence, starts, run), depth);
          ends[run].end = emitter.EndRun(text);
        },
        [&](std::string_view text) {
          const std::size_t run = taken++;
          if (!result) return;
          if (!ends[run].result) {
            result = ends[run].result;
            return;
          }
          TakeRun(text, ends[run].end);
        });
    return result;
  }

  // Keys (valid UTF-8, in byte order, no two equal) and their values.
  template <class Text, class Value>
  Result<void> Mapping(const std::vector<Text>& texts, const std::vector<Value>& values,
                       Context context, std::size_t depth) {
    if (texts.empty()) {
      WriteEmpty("{", "}");
      return {};
    }
    // Keys of ASCII letters only are in natural order already: letters compare by code point, and
    // a proper prefix comes first, as in byte order. Others are sorted by their code points, kept
    // in lists for each level: no allocation per mapping.
    if (mapping_keys_.size() < depth) {
      mapping_keys_.resize(depth);
      keys_.resize(depth);
    }
    // The mappings of a list's items mostly have the same keys as one of the few before at
    // their level: their order and analysis are kept and taken again.
    MappingKeys& known = Known(texts, mapping_keys_[depth - 1], keys_[depth - 1]);
    const int parent = indent_;
    IncreaseIndent(false, false, context.sequence_item);
    for (std::size_t index : known.order) {
      const std::string_view key = texts[index];
      WriteIndent();
      const Analysis& analysis = known.analyses[index];
      const Style requested = known.requested[index];
      if (key.size() <= kMaxSimpleKey && !analysis.multiline) {
        Scalar(key, requested, Context{.mapping = true, .simple_key = true}, analysis);
        WriteIndicator(":");
      } else {
        WriteIndicator("?", {.blank_before = true, .counts_as_indentation = true});
        Scalar(key, requested, Context{.mapping = true}, analysis);
        WriteIndent();
        WriteIndicator(":", {.blank_before = true, .counts_as_indentation = true});
      }
      if (auto r = MemberValue(Deref(values[index]), known.values[index], depth); !r) return r;
    }
    indent_ = parent;
    return {};
  }

  Result<void> MemberValue(const nlohmann::json& value, KnownText&, std::size_t depth) {
    return Node(value, Context{.mapping = true}, depth);
  }

  Result<void> MemberValue(const json::Answer::Value& value, KnownText& last, std::size_t depth) {
    if (value.kind() != json::Answer::Kind::String) {
      return Node(value, Context{.mapping = true}, depth);
    }
    const std::string_view text = value.text(scratch_);
    if (!last.known || last.text != text) {
      last.text.assign(text);
      last.analysis = Analyze(text);
      last.requested = Requested(text, last.analysis);
      last.known = true;
    }
    Scalar(text, last.requested, Context{.mapping = true}, last.analysis);
    return {};
  }

  // A text scalar of valid UTF-8, in the style its content asks for.
  void Text(std::string_view value, Context context) {
    const Analysis analysis = Analyze(value);
    Scalar(value, Requested(value, analysis), context, analysis);
  }

  void String(const std::string& value, Context context) {
    if (text::IsValidUTF8(value)) {
      Text(value, context);
    } else {
      Text(text::ToValidUTF8(value), context);
    }
  }

  static const nlohmann::json& Deref(const nlohmann::json* value) { return *value; }

  static const json::Answer::Value& Deref(const json::Answer::Value& value) { return value; }

  static std::string Valid(const std::string& value) {
    return text::IsValidUTF8(value) ? value : text::ToValidUTF8(value);
  }

  // The members of an indexed answer's mapping at one level.
  struct MemberLists {
    std::vector<json::Answer::Member> members;
    std::vector<std::string> escaped;
    std::vector<std::string_view> texts;
    std::vector<json::Answer::Value> values;
  };

  const std::size_t helpers_from_;
  // Deques: a deeper level is added while the lists of the levels above are in use.
  std::deque<MemberLists> members_;
  std::deque<std::vector<internal::Key>> keys_;
  std::deque<KnownKeys> mapping_keys_;  // for each level, the keys of its last mappings
  std::string scratch_;                 // a string of an indexed answer with its escapes resolved
};

}  // namespace

Result<std::string> Emit(const nlohmann::json& value, Layout layout) {
  Emitter emitter(layout);
  if (auto r = emitter.Node(value, Context{}, 0); !r) return Fail(r.error());
  return emitter.Finish();
}

Result<void> Emit(const json::Answer& answer, Layout layout, const json::PieceSink& piece,
                  std::size_t helpers_from) {
  Emitter emitter(layout, &piece, helpers_from);
  if (auto r = emitter.Node(answer.Root(), Context{}, 0); !r) return r;
  emitter.FinishPieces();
  return {};
}

}  // namespace platform::yaml
