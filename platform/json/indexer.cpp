/*
 * Checks JSON text step by step as its bytes arrive and records the values to keep. Run skips
 * blanks, sets mark_ and calls Advance, which reads one step for phase_ and sets the next phase,
 * while open_ holds the containers around it. Depending on the setup, kept values stay in the
 * bytes read, are copied into the answer's bytes, or go to the sink. The readers return false both
 * for a fault and for bytes that ran out; starved_ tells the two apart.
 */
#include "platform/json/indexer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/json/lexical.h"
#include "platform/json/number.h"

namespace platform::json {
namespace {

Answer::Kind KindOf(char first) {
  switch (first) {
    case '{': return Answer::Kind::Object;
    case '[': return Answer::Kind::Array;
    case '"': return Answer::Kind::String;
    case 't':
    case 'f': return Answer::Kind::Bool;
    case 'n': return Answer::Kind::Null;
    default: return Answer::Kind::Number;
  }
}

}  // namespace

// Positions are offsets, so data may move between calls, but after More the caller must supply the
// bytes from mark() on again, shifted by whatever Drop took off. A step that ran out goes back to
// mark_ and is read afresh; at a fault mark_ stays at the step's start.
Indexer::Step Indexer::Run(const char* data, std::size_t size, bool last) {
  data_ = data;
  size_ = size;
  last_ = last;
  for (;;) {
    if (phase_ != Phase::Start) SkipBlanks();
    mark_ = pos_;
    if (!Advance()) {
      if (!starved_) return Step::Fault;
      starved_ = false;
      pos_ = mark_;
      return Step::More;
    }
    if (phase_ == Phase::Done) return Step::Done;
  }
}

inline bool Indexer::Advance() {
  switch (phase_) {
    case Phase::Start:
      // Fewer than three bytes could be the start of a byte order mark, so nothing is decided
      // until more come or last_ is set.
      if (size_ - pos_ < 3 && !last_) return Out();
      if (size_ - pos_ >= 3 && std::memcmp(data_ + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
      phase_ = Phase::Value;
      return true;
    case Phase::Value: return Value();
    // Only this phase lets a bracket close right after the opening one. After a comma the phase is
    // Key or Value, and neither takes a closing bracket, so [1,] is a fault while [] is not.
    case Phase::First: {
      if (pos_ >= size_) return Out();
      const bool object = open_.back().object;
      first_ = true;
      if (data_[pos_] == (object ? '}' : ']')) {
        ++pos_;
        Close();
        phase_ = Phase::After;
        return true;
      }
      phase_ = object ? Phase::Key : Phase::Value;
      return true;
    }
    case Phase::Key:
      if (!Key()) return false;
      first_ = false;
      phase_ = Phase::Value;
      return true;
    case Phase::After: {
      // At the top level any byte left after blanks is a fault, and Done waits for last_, because
      // more text could still arrive.
      if (open_.empty()) {
        if (pos_ < size_) return false;
        if (!last_) return Out();
        phase_ = Phase::Done;
        return true;
      }
      if (pos_ >= size_) return Out();
      const char c = data_[pos_++];
      const bool object = open_.back().object;
      if (c == ',') {
        first_ = false;
        phase_ = object ? Phase::Key : Phase::Value;
        return true;
      }
      if (c != (object ? '}' : ']')) return false;
      Close();
      return true;
    }
    case Phase::Done: return true;
  }
  return false;
}

inline bool Indexer::Value() {
  if (pos_ >= size_) return Out();
  const bool kept = open_.empty() || open_.back().children_kept;
  const std::size_t start = pos_;
  if (open_.empty()) {
    answer_.root_ = static_cast<std::uint32_t>(copy_kept_ ? answer_.bytes_.size() : start);
  }
  switch (data_[pos_]) {
    case '{':
    case '[': {
      const bool object = data_[pos_] == '{';
      // open_ counts the containers already around this one, so with max_depth_ 2 the third
      // bracket of [[[ is the fault.
      if (open_.size() >= max_depth_) {
        too_deep_ = true;
        return false;
      }
      Open container{kept ? AddContainer(start) : kNone, object, kept, kept};
      if (!keep_.empty()) {
        container.within = open_.empty() ? AllPaths() : open_.back().member;
        if (!object) {
          // An array's elements share one component, so its paths are followed once here, while an
          // object's wait for each key. open_ does not hold the array yet, so its size is the
          // elements' depth, as size minus one is in Key.
          container.member = Follow(container.within, open_.size(), "*");
          container.children_kept = kept && container.member != 0;
        }
      }
      open_.push_back(container);
      ++pos_;
      phase_ = Phase::First;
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
  // Recorded only once read whole, so a scalar cut short and read again is not added twice.
  if (kept) AddScalar(start, pos_);
  phase_ = Phase::After;
  return true;
}

inline bool Indexer::Out() {
  starved_ = !last_;
  return false;
}

inline void Indexer::AddScalar(std::size_t start, std::size_t end) {
  if (sink_ != nullptr) {
    const std::string_view literal(data_ + start, end - start);
    if (literal.front() != '"') {
      sink_->Scalar(KindOf(literal.front()), literal);
    } else {
      Unescape(literal.substr(1, literal.size() - 2), scratch_);
      sink_->Scalar(Answer::Kind::String, scratch_);
    }
    return;
  }
  // A whole answer's scalars are found again from its bytes.
  if (!copy_kept_) return;
  answer_.bytes_.append(data_ + start, end - start);
  // A number's end is where its bytes stop, so one copied after it must not touch it.
  if (IsNumberByte(data_[start])) answer_.bytes_ += ' ';
}

inline std::uint32_t Indexer::AddContainer(std::size_t start) {
  if (sink_ != nullptr) {
    sink_->Open(KindOf(data_[start]));
    // Any value but kNone serves here: it makes Close report the container's end to the sink.
    return 0;
  }
  if (copy_kept_) answer_.bytes_ += data_[start];
  return answer_.AppendContainer();
}

inline void Indexer::SkipBlanks() {
  while (pos_ < size_ && IsBlank(data_[pos_])) ++pos_;
}

inline void Indexer::Close() {
  const Open& top = open_.back();
  if (top.node != kNone) {
    if (sink_ != nullptr) {
      sink_->Close();
    } else if (copy_kept_) {
      answer_.bytes_ += top.object ? '}' : ']';
      answer_.CloseContainer(top.node, static_cast<std::uint32_t>(answer_.bytes_.size() - 1));
    } else {
      // The closing bracket was just read.
      answer_.CloseContainer(top.node, static_cast<std::uint32_t>(pos_ - 1));
    }
  }
  open_.pop_back();
}

inline bool Indexer::Key() {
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
  std::string_view key;
  if (!keep_.empty() && top.kept) {
    key = std::string_view(data_ + start + 1, end - start - 2);
    if (key.find('\\') != std::string_view::npos) {
      Unescape(key, scratch_);
      key = scratch_;
    }
    // With one kept path of a then b, reading {"a":{"b":1,"c":2}} leaves bit 0 set for a at depth
    // 0 and for b at depth 1, while c gives 0, so the 2 is checked but not recorded.
    top.member = Follow(top.within, open_.size() - 1, key);
    top.children_kept = top.member != 0;
  }
  if (top.children_kept) {
    if (sink_ != nullptr) {
      sink_->Key(key);
    } else {
      AddScalar(start, end);
    }
  }
  return true;
}

inline std::uint64_t Indexer::Follow(std::uint64_t paths, std::size_t depth,
                                     std::string_view component) const {
  std::uint64_t following = 0;
  for (; paths != 0; paths &= paths - 1) {
    const int i = std::countr_zero(paths);
    const std::vector<std::string>& wanted = keep_[static_cast<std::size_t>(i)];
    if (wanted.size() <= depth || wanted[depth] == component) following |= std::uint64_t{1} << i;
  }
  return following;
}

inline bool Indexer::String() {
  ++pos_;
  for (;;) {
    pos_ = text::RunEnd(std::string_view(data_, size_), pos_, StringStops, IsStringText);
    if (pos_ >= size_) return Out();
    const char c = data_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c != '\\' || !Escape()) return false;
  }
}

inline bool Indexer::Escape() {
  if (pos_ + 1 >= size_) return Out();
  const char c = data_[pos_ + 1];
  if (c != 'u') {
    pos_ += 2;
    // strchr also finds the terminating null of its list, so a null byte needs its own test.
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

inline bool Indexer::Word(std::string_view word) {
  if (size_ - pos_ < word.size()) return Out();
  if (std::memcmp(data_ + pos_, word.data(), word.size()) != 0) return false;
  pos_ += word.size();
  return true;
}

inline bool Indexer::Digits() {
  const std::size_t first = pos_;
  while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
  return pos_ > first;
}

inline bool Indexer::Number() {
  // A number that reaches the end of the bytes may go on in the next ones.
  std::size_t end = pos_;
  while (end < size_ && IsNumberByte(data_[end])) ++end;
  if (end == size_ && !last_) return Out();
  const std::size_t start = pos_;
  if (data_[pos_] == '-') ++pos_;
  if (pos_ >= size_) return false;
  // A leading zero ends the whole part, so 012 is read as 0 and the 1 is a fault in the next step.
  if (data_[pos_] == '0') {
    ++pos_;
  } else if (data_[pos_] < '1' || data_[pos_] > '9' || !Digits()) {
    return false;
  }
  const std::size_t whole_digits = pos_ - start;  // with the sign
  bool integer = true;
  if (pos_ < size_ && data_[pos_] == '.') {
    ++pos_;
    if (!Digits()) return false;
    integer = false;
  }
  // Kept apart from integer because an exponent makes a short literal huge: 1.5 skips the
  // conversion, while 1e400 has to face the finite test.
  bool exponent = false;
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
    if (!Digits()) return false;
    integer = false;
    exponent = true;
  }
  // Integers of any size are kept (exactly, beyond a double); other numbers must fit a double,
  // as one without an exponent and with fewer than 300 digits before its point always does.
  return integer || (!exponent && whole_digits < 300) ||
         std::isfinite(NumberValue(std::string_view(data_ + start, pos_ - start)));
}

}  // namespace platform::json
