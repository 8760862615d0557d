#include "platform/json/answer_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/json/lexical.h"
#include "platform/json/number.h"
#include "platform/json/parse.h"
#include "platform/sys/memory.h"
#include "platform/sys/prefaulter.h"
#include "platform/text/text.h"

namespace platform::json {
namespace {

// Bytes read from the source at a time, at most.
constexpr std::size_t kPieceRoom = std::size_t{1} << 18;

std::string TooLarge(std::size_t max_bytes) {
  return fmt::format("response body is larger than {} bytes", max_bytes);
}

}  // namespace

// Reads the answer, checking it as strictly as the tree reader, and notes each value it keeps.
// It reads the bytes it is given and stops where they end, to go on when more arrive: it stops
// only between steps (a value, a key with its colon, a comma or a closing bracket), and a step
// changes nothing before it is read whole, so a step cut short is read again from its start.
class Indexer {
 public:
  enum class Step { kMore, kDone, kFault };

  // Where the reading stands: what may come next.
  enum class Phase {
    kStart,  // a byte order mark, then the top-level value
    kValue,  // a value
    kFirst,  // just after '{' or '[': the closing bracket, or the first key or element
    kKey,    // a member's key and its colon
    kAfter,  // after a value: ',' or a closing bracket, or nothing after the top level
    kDone,
  };

  // With `copy_kept`, the answer holds only what it keeps: each kept value's bytes (a
  // container's first byte) are copied into it as they go past, so the bytes read may be dropped.
  Indexer(Answer& answer, const ParseOptions& options, bool copy_kept)
      : answer_(answer),
        max_depth_(options.max_depth),
        keep_(options.keep),
        copy_kept_(copy_kept) {}

  // Reads on in data[0, size), from where it stopped; `last`: nothing more will come.
  Step Run(const char* data, std::size_t size, bool last) {
    data_ = data;
    size_ = size;
    last_ = last;
    for (;;) {
      if (phase_ != Phase::kStart) SkipBlanks();
      mark_ = pos_;
      if (!Advance()) {
        if (!starved_) return Step::kFault;
        starved_ = false;
        pos_ = mark_;
        return Step::kMore;
      }
      if (phase_ == Phase::kDone) return Step::kDone;
    }
  }

  // Where the step now read starts; nothing before it is looked at again.
  std::size_t mark() const { return mark_; }
  // The bytes before `offset` are dropped: positions move down by it.
  void Drop(std::size_t offset) {
    pos_ -= offset;
    mark_ -= offset;
  }

  // What a fault's text depends on besides the bytes from mark() on.
  Phase phase() const { return phase_; }
  bool too_deep() const { return too_deep_; }
  // Inside an object (true), an array (false), or at the top level (nullopt).
  std::optional<bool> in_object() const {
    if (open_.empty()) return std::nullopt;
    return open_.back().object;
  }
  // Whether the step follows the container's opening bracket rather than a comma.
  bool first() const { return first_; }

  // The answer's own bytes, for the reader that fills them.
  static std::string& Bytes(Answer& answer) { return answer.bytes_; }
  static void Adopt(Answer& answer, std::string bytes) { answer.bytes_ = std::move(bytes); }
  // Whether every value is indexed (the index's blocks then ask for huge pages).
  static void SetWhole(Answer& answer, bool whole) { answer.whole_ = whole; }
  // While it is read, a large answer's index has its next block backed ahead by `prefaulter`;
  // nullptr once reading ends.
  static void SetPrefaulter(Answer& answer, sys::Prefaulter* prefaulter) {
    answer.prefaulter_ = prefaulter;
    if (prefaulter == nullptr) answer.spare_.reset();
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  struct Open {
    std::uint32_t node;  // kNone when the container is not kept
    bool object;
    bool kept;
    bool children_kept;  // objects: whether the member whose key came last is kept
  };

  // One step from phase_; false at a fault, or with starved_ when the bytes ran out first.
  bool Advance() {
    switch (phase_) {
      case Phase::kStart:
        if (size_ - pos_ < 3 && !last_) return Out();
        if (size_ - pos_ >= 3 && std::memcmp(data_ + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
        phase_ = Phase::kValue;
        return true;
      case Phase::kValue: return Value();
      case Phase::kFirst: {
        if (pos_ >= size_) return Out();
        const bool object = open_.back().object;
        first_ = true;
        if (data_[pos_] == (object ? '}' : ']')) {
          ++pos_;
          Close();
          phase_ = Phase::kAfter;
          return true;
        }
        phase_ = object ? Phase::kKey : Phase::kValue;
        return true;
      }
      case Phase::kKey:
        if (!Key()) return false;
        first_ = false;
        phase_ = Phase::kValue;
        return true;
      case Phase::kAfter: {
        if (open_.empty()) {
          if (pos_ < size_) return false;
          if (!last_) return Out();
          phase_ = Phase::kDone;
          return true;
        }
        if (pos_ >= size_) return Out();
        const char c = data_[pos_++];
        const bool object = open_.back().object;
        if (c == ',') {
          first_ = false;
          phase_ = object ? Phase::kKey : Phase::kValue;
          return true;
        }
        if (c != (object ? '}' : ']')) return false;
        Close();
        return true;
      }
      case Phase::kDone: return true;
    }
    return false;
  }

  bool Value() {
    if (pos_ >= size_) return Out();
    const bool kept = open_.empty() || open_.back().children_kept;
    const std::size_t start = pos_;
    switch (data_[pos_]) {
      case '{':
      case '[': {
        const bool object = data_[pos_] == '{';
        if (open_.size() >= max_depth_) {
          too_deep_ = true;
          return false;
        }
        Open container{kept ? AddContainer(start) : kNone, object, kept, kept};
        if (!keep_.empty()) {
          path_.emplace_back(object ? "" : "*");
          if (!object) container.children_kept = kept && Kept();
        }
        open_.push_back(container);
        ++pos_;
        phase_ = Phase::kFirst;
        return true;
      }
      case '"':
        if (!String()) return false;
        break;
      case 't':
        if (!Word("true")) return false;
        break;
      case 'f':
        if (!Word("false")) return false;
        break;
      case 'n':
        if (!Word("null")) return false;
        break;
      default:
        if (!Number()) return false;
        break;
    }
    if (kept) AddScalar(start, pos_);
    phase_ = Phase::kAfter;
    return true;
  }

  // The bytes ran out: a fault when no more will come, else the step waits for them.
  bool Out() {
    starved_ = !last_;
    return false;
  }

  std::uint32_t AddScalar(std::size_t start, std::size_t end) {
    if (!copy_kept_) return answer_.AppendScalar(static_cast<std::uint32_t>(start));
    const auto at = static_cast<std::uint32_t>(answer_.bytes_.size());
    answer_.bytes_.append(data_ + start, end - start);
    // A number's end is where its bytes stop, so one copied after it must not touch it.
    if (IsNumberByte(data_[start])) answer_.bytes_ += ' ';
    return answer_.AppendScalar(at);
  }
  std::uint32_t AddContainer(std::size_t start) {
    if (!copy_kept_) return answer_.AppendContainer(static_cast<std::uint32_t>(start));
    const auto at = static_cast<std::uint32_t>(answer_.bytes_.size());
    answer_.bytes_ += data_[start];
    return answer_.AppendContainer(at);
  }

  void SkipBlanks() {
    while (pos_ < size_ && IsBlank(data_[pos_])) ++pos_;
  }

  void Close() {
    const Open& top = open_.back();
    if (top.node != kNone) answer_.CloseContainer(top.node);
    open_.pop_back();
    if (!keep_.empty()) path_.pop_back();
  }

  // A member's key and the colon after it.
  bool Key() {
    if (pos_ >= size_) return Out();
    if (data_[pos_] != '"') return false;
    const std::size_t start = pos_;
    if (!String()) return false;
    const std::size_t end = pos_;
    SkipBlanks();
    if (pos_ >= size_) return Out();
    if (data_[pos_] != ':') return false;
    ++pos_;
    Open& top = open_.back();
    // Below a container not kept nothing is kept, so its keys need not be read.
    if (!keep_.empty() && top.kept) {
      Unescape(std::string_view(data_ + start + 1, end - start - 2), path_.back());
      top.children_kept = Kept();
    }
    if (top.children_kept) AddScalar(start, end);
    return true;
  }

  // Whether path_ lies on, or below the end of, one of the paths to keep.
  bool Kept() const {
    for (const auto& wanted : keep_) {
      const std::size_t n = std::min(wanted.size(), path_.size());
      if (std::equal(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(n), wanted.begin()))
        return true;
    }
    return false;
  }

  bool String() {
    ++pos_;
    for (;;) {
      while (pos_ + 8 <= size_) {
        std::uint64_t word;
        std::memcpy(&word, data_ + pos_, 8);
        if (const std::uint64_t stops = StringStops(word); stops != 0) {
          pos_ += static_cast<std::size_t>(__builtin_ctzll(stops)) / 8;
          break;
        }
        pos_ += 8;
      }
      while (pos_ < size_ && static_cast<unsigned char>(data_[pos_]) >= 0x20 &&
             data_[pos_] != '"' && data_[pos_] != '\\') {
        ++pos_;
      }
      if (pos_ >= size_) return Out();
      const char c = data_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\' || !Escape()) return false;
    }
  }

  // The escape at pos_ (a backslash); a high surrogate must be followed by a low one.
  bool Escape() {
    if (pos_ + 1 >= size_) return Out();
    const char c = data_[pos_ + 1];
    if (c != 'u') {
      pos_ += 2;
      return std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0';
    }
    if (pos_ + 6 > size_) return Out();
    const int code = Hex4(data_ + pos_ + 2);
    pos_ += 6;
    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
    if (code < 0xD800 || code > 0xDBFF) return true;
    if (pos_ + 6 > size_) return Out();
    if (data_[pos_] != '\\' || data_[pos_ + 1] != 'u') return false;
    const int low = Hex4(data_ + pos_ + 2);
    pos_ += 6;
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  bool Word(std::string_view word) {
    if (size_ - pos_ < word.size()) return Out();
    if (std::memcmp(data_ + pos_, word.data(), word.size()) != 0) return false;
    pos_ += word.size();
    return true;
  }

  bool Digits() {
    const std::size_t first = pos_;
    while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
    return pos_ > first;
  }

  bool Number() {
    // A number that reaches the end of the bytes may go on in the next ones.
    std::size_t end = pos_;
    while (end < size_ && IsNumberByte(data_[end])) ++end;
    if (end == size_ && !last_) return Out();
    const std::size_t start = pos_;
    if (data_[pos_] == '-') ++pos_;
    if (pos_ >= size_) return false;
    if (data_[pos_] == '0') {
      ++pos_;
    } else if (data_[pos_] < '1' || data_[pos_] > '9' || !Digits()) {
      return false;
    }
    bool integer = true;
    if (pos_ < size_ && data_[pos_] == '.') {
      ++pos_;
      if (!Digits()) return false;
      integer = false;
    }
    if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
      if (!Digits()) return false;
      integer = false;
    }
    // Integers of any size are kept (exactly, beyond a double); other numbers must fit a double.
    return integer || std::isfinite(NumberValue(std::string_view(data_ + start, pos_ - start)));
  }

  Answer& answer_;
  const std::size_t max_depth_;
  const std::vector<std::vector<std::string>>& keep_;
  const bool copy_kept_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool last_ = false;
  std::size_t pos_ = 0;
  std::size_t mark_ = 0;
  Phase phase_ = Phase::kStart;
  bool starved_ = false;
  bool too_deep_ = false;
  bool first_ = false;
  std::vector<Open> open_;         // containers not yet closed, innermost last
  std::vector<std::string> path_;  // with keep_: where the value now read lies
};

namespace {

// Where the fault of a step lies in the answer: the line and column (as the tree reader counts
// them) just before the step's first byte.
struct Place {
  std::size_t line = 1;
  std::size_t column = 0;
};

// The text ParseAnswer gives for a fault in a step that starts at `window`, when the bytes before
// the step are gone. The tree reader's text depends only on the step's bytes and where it stands
// (in an object or array, after an opening bracket or a comma), so it is asked about a short
// answer that stands there and holds the same bytes; its line and column are then moved to the
// step's place in the real answer.
std::string FaultText(const Indexer& indexer, std::string_view window, Place place,
                      std::size_t max_depth) {
  if (indexer.too_deep()) return fmt::format("json: nesting deeper than {} levels", max_depth);
  using Phase = Indexer::Phase;
  const std::optional<bool> object = indexer.in_object();
  std::string prefix;
  switch (indexer.phase()) {
    case Phase::kStart:
    case Phase::kDone: break;
    case Phase::kValue:
      if (object) {
        prefix = *object ? "{\"\":" : (indexer.first() ? "[" : "[[],");
      } else if (place.line > 1 || place.column > 0) {
        // Not the answer's first byte, so not a byte order mark.
        prefix = " ";
      }
      break;
    case Phase::kFirst: prefix = object.value_or(false) ? "{" : "["; break;
    case Phase::kKey: prefix = indexer.first() ? "{" : "{\"\":[],"; break;
    case Phase::kAfter: prefix = !object ? "[]" : (*object ? "{\"\":[]" : "[[]"); break;
  }
  std::string probe = prefix;
  probe.append(window);
  auto parsed = ParseAnswer(probe);
  if (parsed) return "json: invalid answer";
  std::string text = parsed.error().text();
  // "... at line L, column C: ..." in the probe's terms.
  constexpr std::string_view kLine = "at line ";
  constexpr std::string_view kColumn = ", column ";
  const std::size_t at = text.find(kLine);
  if (at == std::string::npos) return text;
  const std::size_t line_at = at + kLine.size();
  std::size_t line = 0;
  auto [line_end, line_error] =
      std::from_chars(text.data() + line_at, text.data() + text.size(), line);
  if (line_error != std::errc() ||
      !std::string_view(line_end, text.data() + text.size()).starts_with(kColumn))
    return text;
  const char* column_at = line_end + kColumn.size();
  std::size_t column = 0;
  auto [column_end, column_error] = std::from_chars(column_at, text.data() + text.size(), column);
  if (column_error != std::errc()) return text;
  std::size_t real_line = place.line + line - 1;
  // A column of 0 on the probe's first line is the tree reader's own: it gives it back a line
  // break it read ahead, and then counts from 0 on the line before.
  std::size_t real_column =
      line == 1 && column > 0 ? place.column + column - prefix.size() : column;
  return fmt::format("{}{}{}{}{}", text.substr(0, line_at), real_line, kColumn, real_column,
                     std::string_view(column_end, text.data() + text.size()));
}

}  // namespace

class AnswerReader::State {
 public:
  State(ParseOptions options, std::size_t max_bytes, std::size_t expected)
      : options_(std::move(options)),
        // The index's positions are 32 bits.
        max_bytes_(std::min<std::size_t>(max_bytes, std::numeric_limits<std::uint32_t>::max() - 1)),
        expected_(expected),
        compact_(!options_.keep.empty()),
        indexer_(answer_, options_, compact_) {
    Indexer::SetWhole(answer_, !compact_);
    if (!compact_ && expected > 0 && expected <= max_bytes_) {
      // One byte more, so that the read which finds the end has room to ask.
      buffer().reserve(expected + 1);
      if (expected >= sys::kHugePageWorthy) {
        sys::AdviseHugePages(buffer().data(), buffer().capacity());
        // The buffer, then the index as it grows, are backed while the answer still arrives.
        prefaulter_.Add(buffer().data(), buffer().capacity());
        Indexer::SetPrefaulter(answer_, &prefaulter_);
      }
    }
  }

  // The whole answer at once, its bytes taken as they are.
  State(std::string body, ParseOptions options)
      : options_(std::move(options)),
        max_bytes_(std::numeric_limits<std::size_t>::max()),
        compact_(false),
        indexer_(answer_, options_, false) {
    Indexer::Adopt(answer_, std::move(body));
    Indexer::SetWhole(answer_, options_.keep.empty());
  }

  Result<bool> ReadPiece(const AnswerSource& source) {
    if (expected_ > max_bytes_) return Fail(TooLarge(max_bytes_));
    std::string& bytes = buffer();
    const std::size_t size = bytes.size();
    // The whole answer's buffer doubles when it is full (it was sized for the announced length);
    // the window of kept parts only keeps room for one piece.
    if (compact_ ? bytes.capacity() - size < kPieceRoom : bytes.capacity() == size)
      bytes.reserve(std::max(size + kPieceRoom, compact_ ? 0 : 2 * bytes.capacity()));
    const std::size_t room = bytes.capacity() - size;
    Result<std::size_t> got = std::size_t{0};
    bytes.resize_and_overwrite(size + room, [&](char* data, std::size_t) {
      got = source(std::span<char>(data + size, room));
      return size + (got ? *got : 0);
    });
    if (!got) return Fail(got.error());
    received_ += *got;
    if (received_ > max_bytes_) return Fail(TooLarge(max_bytes_));
    if (*got == 0) {
      Index(true);
      return false;
    }
    Index(false);
    return true;
  }

  Result<Answer> Finish() {
    if (!ended_) Index(true);
    prefaulter_.Stop();
    Indexer::SetPrefaulter(answer_, nullptr);
    if (step_ == Indexer::Step::kDone) return std::move(answer_);
    if (!compact_) {
      // The index reads strictly and stops at the first fault; the tree reader names the fault.
      auto parsed = ParseAnswer(buffer(), options_);
      if (!parsed) return Fail(parsed.error());
      return Fail("json: invalid answer");
    }
    return Fail(FaultText(indexer_, window_, place_, options_.max_depth));
  }

  Result<Answer> IndexWhole() {
    if (buffer().size() >= std::numeric_limits<std::uint32_t>::max())
      return Fail("json: answer of 4 GiB or more");
    Index(true);
    return Finish();
  }

 private:
  // The bytes read and not yet dropped: the answer's own buffer, or with kept parts only, a
  // window that holds the step now read and the bytes after it.
  std::string& buffer() { return compact_ ? window_ : Indexer::Bytes(answer_); }

  // Checks the UTF-8 of the bytes not yet checked (a character cut by the end of the bytes waits
  // for the rest of it), then reads on. After a fault the bytes are still taken (and with kept
  // parts only, dropped), so that the whole answer is read before the fault is told.
  void Index(bool last) {
    ended_ = last;
    std::string& bytes = buffer();
    if (step_ != Indexer::Step::kMore) return;
    std::size_t end = bytes.size();
    if (!last) end -= text::IncompleteUTF8Tail(std::string_view(bytes).substr(checked_));
    if (const std::string_view fresh = std::string_view(bytes).substr(checked_, end - checked_);
        !text::IsValidUTF8(fresh)) {
      const std::string valid = text::ToValidUTF8(fresh);
      bytes.replace(checked_, fresh.size(), valid);
      end = checked_ + valid.size();
    }
    checked_ = end;
    step_ = indexer_.Run(bytes.data(), checked_, last);
    if (!compact_) return;
    // What comes before the step now read is not needed again. After a fault, the rest of the
    // answer is kept: the tree reader's text of it may depend on the whole token there.
    const std::size_t mark = indexer_.mark();
    Count(std::string_view(bytes).substr(0, mark));
    bytes.erase(0, mark);
    checked_ -= mark;
    indexer_.Drop(mark);
  }

  // Moves the place past dropped bytes, counting lines as the tree reader does.
  void Count(std::string_view dropped) {
    const char* at = dropped.data();
    const char* const end = at + dropped.size();
    const char* line_start = nullptr;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++place_.line;
      at = static_cast<const char*>(found) + 1;
      line_start = at;
    }
    place_.column = line_start == nullptr ? place_.column + dropped.size()
                                          : static_cast<std::size_t>(end - line_start);
  }

  ParseOptions options_;
  std::size_t max_bytes_;
  std::size_t expected_ = 0;
  bool compact_;
  Answer answer_;
  Indexer indexer_;
  std::string window_;
  std::size_t checked_ = 0;   // bytes of the buffer whose UTF-8 is checked
  std::size_t received_ = 0;  // bytes read from the source in all
  bool ended_ = false;
  Indexer::Step step_ = Indexer::Step::kMore;
  Place place_;
  // Last, so that it stops before the buffers it backs go.
  sys::Prefaulter prefaulter_;
};

AnswerReader::AnswerReader(ParseOptions options, std::size_t max_bytes, std::size_t expected)
    : state_(std::make_unique<State>(std::move(options), max_bytes, expected)) {}

AnswerReader::~AnswerReader() = default;

Result<bool> AnswerReader::ReadPiece(const AnswerSource& source) {
  return state_->ReadPiece(source);
}

Result<Answer> AnswerReader::Finish() { return state_->Finish(); }

Result<Answer> IndexAnswer(std::string body, const ParseOptions& options) {
  AnswerReader::State state(std::move(body), options);
  return state.IndexWhole();
}

}  // namespace platform::json
