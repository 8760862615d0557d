#include "platform/json/answer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/json/number.h"
#include "platform/json/parse.h"
#include "platform/sys/memory.h"
#include "platform/text/text.h"

namespace platform::json {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `p` (which has at least four bytes), or -1.
int Hex4(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Marks, in the high bit of each byte, the bytes of `word` that end or escape a string's run of
// plain text: '"', '\\' and controls. Bytes above a marked one may be marked wrongly (borrows);
// the lowest mark is always right, and only the lowest is used.
std::uint64_t StringStops(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
          ((word - kOnes * 0x20) & ~word)) &
         kHighs;
}

// The unescaped text of a string's inside (escapes already checked).
void Unescape(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t backslash = raw.find('\\', i);
    if (backslash == std::string_view::npos) {
      out.append(raw, i);
      break;
    }
    out.append(raw, i, backslash - i);
    const char c = raw[backslash + 1];
    i = backslash + 2;
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t code = static_cast<char32_t>(Hex4(raw.data() + i));
        i += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const auto low = static_cast<char32_t>(Hex4(raw.data() + i + 2));
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        text::AppendUTF8(out, code);
        break;
      }
      default: out += c; break;  // '"', '\\' and '/'
    }
  }
}

// Sorts stably; insertion for the few members most objects have, so no buffer is allocated.
void SortByKey(std::vector<Answer::Member>& members) {
  // Byte order; most keys differ in their first byte.
  auto less = [](const Answer::Member& a, const Answer::Member& b) {
    if (!a.key.empty() && !b.key.empty() && a.key.front() != b.key.front()) {
      return static_cast<unsigned char>(a.key.front()) < static_cast<unsigned char>(b.key.front());
    }
    return a.key < b.key;
  };
  if (members.size() > 32) {
    std::stable_sort(members.begin(), members.end(), less);
    return;
  }
  for (std::size_t i = 1; i < members.size(); ++i) {
    for (std::size_t j = i; j > 0 && less(members[j], members[j - 1]); --j)
      std::swap(members[j], members[j - 1]);
  }
}

}  // namespace

// Reads the answer in one pass, checking it as strictly as the tree reader, and notes each value
// it keeps. Returns false at the first fault; the caller asks the tree reader what it is.
class Indexer {
 public:
  Indexer(Answer& answer, const ParseOptions& options)
      : answer_(answer),
        data_(answer.bytes_.data()),
        size_(answer.bytes_.size()),
        max_depth_(options.max_depth),
        keep_(options.keep) {}

  bool Run() {
    if (size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    SkipBlanks();
    for (;;) {
      if (pos_ >= size_) return false;
      const bool kept = open_.empty() || open_.back().children_kept;
      switch (data_[pos_]) {
        case '{':
        case '[': {
          const bool object = data_[pos_] == '{';
          if (open_.size() >= max_depth_) return false;
          Open container{kept ? Add(Pos(), 0) : kNone, object, kept, kept};
          if (!keep_.empty()) {
            path_.emplace_back(object ? "" : "*");
            if (!object) container.children_kept = kept && Kept();
          }
          open_.push_back(container);
          ++pos_;
          SkipBlanks();
          if (pos_ < size_ && data_[pos_] == (object ? '}' : ']')) {
            ++pos_;
            Close();
            break;
          }
          if (object && !Key()) return false;
          continue;
        }
        case '"': {
          const std::size_t start = pos_;
          if (!String()) return false;
          if (kept) Add(static_cast<std::uint32_t>(start), Pos());
          break;
        }
        case 't':
          if (!Word("true", kept)) return false;
          break;
        case 'f':
          if (!Word("false", kept)) return false;
          break;
        case 'n':
          if (!Word("null", kept)) return false;
          break;
        default:
          if (!Number(kept)) return false;
          break;
      }
      // After a value: the next member or element, or the end of containers.
      for (;;) {
        SkipBlanks();
        if (open_.empty()) return pos_ == size_;
        if (pos_ >= size_) return false;
        const char c = data_[pos_++];
        if (c == ',') {
          SkipBlanks();
          if (open_.back().object && !Key()) return false;
          break;
        }
        if (c != (open_.back().object ? '}' : ']')) return false;
        Close();
      }
    }
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  struct Open {
    std::uint32_t node;  // kNone when the container is not kept
    bool object;
    bool kept;
    bool children_kept;  // objects: whether the member whose key came last is kept
  };

  std::uint32_t Pos() const { return static_cast<std::uint32_t>(pos_); }
  std::uint32_t Add(std::uint32_t start, std::uint32_t end) { return answer_.Append(start, end); }

  void SkipBlanks() {
    while (pos_ < size_ && IsBlank(data_[pos_])) ++pos_;
  }

  void Close() {
    const Open& top = open_.back();
    if (top.node != kNone) answer_.node(top.node).end = answer_.size_;
    open_.pop_back();
    if (!keep_.empty()) path_.pop_back();
  }

  // A member's key and the colon after it.
  bool Key() {
    if (pos_ >= size_ || data_[pos_] != '"') return false;
    const std::size_t start = pos_;
    if (!String()) return false;
    Open& top = open_.back();
    if (!keep_.empty()) {
      Unescape(std::string_view(data_ + start + 1, pos_ - start - 2), path_.back());
      top.children_kept = top.kept && Kept();
    }
    if (top.children_kept) Add(static_cast<std::uint32_t>(start), Pos());
    SkipBlanks();
    if (pos_ >= size_ || data_[pos_] != ':') return false;
    ++pos_;
    SkipBlanks();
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
      if (pos_ >= size_) return false;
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
    if (pos_ + 1 >= size_) return false;
    const char c = data_[pos_ + 1];
    if (c != 'u') {
      pos_ += 2;
      return std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0';
    }
    if (pos_ + 6 > size_) return false;
    const int code = Hex4(data_ + pos_ + 2);
    pos_ += 6;
    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
    if (code < 0xD800 || code > 0xDBFF) return true;
    if (pos_ + 6 > size_ || data_[pos_] != '\\' || data_[pos_ + 1] != 'u') return false;
    const int low = Hex4(data_ + pos_ + 2);
    pos_ += 6;
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  bool Word(std::string_view word, bool kept) {
    if (size_ - pos_ < word.size() || std::memcmp(data_ + pos_, word.data(), word.size()) != 0)
      return false;
    const std::uint32_t start = Pos();
    pos_ += word.size();
    if (kept) Add(start, Pos());
    return true;
  }

  bool Digits() {
    const std::size_t first = pos_;
    while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
    return pos_ > first;
  }

  bool Number(bool kept) {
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
    if (!integer && !std::isfinite(NumberValue(std::string_view(data_ + start, pos_ - start))))
      return false;
    if (kept) Add(static_cast<std::uint32_t>(start), Pos());
    return true;
  }

  Answer& answer_;
  const char* data_;
  const std::size_t size_;
  const std::size_t max_depth_;
  const std::vector<std::vector<std::string>>& keep_;
  std::size_t pos_ = 0;
  std::vector<Open> open_;         // containers not yet closed, innermost last
  std::vector<std::string> path_;  // with keep_: where the value now read lies
};

void Answer::BlockDelete::operator()(Node* block) const {
  ::operator delete (block, std::align_val_t{kBlockBytes});
}

std::uint32_t Answer::Append(std::uint32_t start, std::uint32_t end) {
  if ((size_ & (kBlockNodes - 1)) == 0) {
    void* block = ::operator new (kBlockBytes, std::align_val_t{kBlockBytes});
    // The first blocks serve small answers, and an index of a few kept parts stays small: neither
    // would fill its huge pages. A large answer's whole index takes them from the third block on.
    if (whole_ && blocks_.size() >= 2) sys::AdviseHugePages(block, kBlockBytes);
    blocks_.emplace_back(static_cast<Node*>(block));
  }
  node(size_) = {start, end};
  return size_++;
}

Answer::Kind Answer::Value::kind() const {
  switch (answer_->bytes_[start()]) {
    case '{': return Kind::kObject;
    case '[': return Kind::kArray;
    case '"': return Kind::kString;
    case 't':
    case 'f': return Kind::kBool;
    case 'n': return Kind::kNull;
    default: return Kind::kNumber;
  }
}

std::string_view Answer::Value::literal() const {
  const Node& n = answer_->node(index_);
  return std::string_view(answer_->bytes_).substr(n.start, n.end - n.start);
}

std::string_view Answer::Value::raw() const {
  const Node& n = answer_->node(index_);
  return std::string_view(answer_->bytes_).substr(n.start + 1, n.end - n.start - 2);
}

std::string_view Answer::Value::text(std::string& scratch) const {
  const std::string_view inside = raw();
  if (inside.find('\\') == std::string_view::npos) return inside;
  Unescape(inside, scratch);
  return scratch;
}

Answer::Value Answer::Value::next_sibling() const {
  const char c = answer_->bytes_[start()];
  return Value(answer_, c == '{' || c == '[' ? answer_->node(index_).end : index_ + 1);
}

Answer::Value::Range Answer::Value::children() const {
  return Range{Iterator(first_child()), Iterator(Value(answer_, end_index()))};
}

std::uint32_t Answer::Value::end_index() const { return answer_->node(index_).end; }

std::optional<Answer::Value> Answer::Value::Find(std::string_view key) const {
  if (kind() != Kind::kObject) return std::nullopt;
  std::optional<Value> found;
  std::string scratch;
  for (Value k = first_child(); k.index_ != end_index();) {
    const Value v = k.next_sibling();
    if (k.text(scratch) == key) found = v;
    k = v.next_sibling();
  }
  return found;
}

void Answer::Value::SortedMembers(std::vector<Member>& out,
                                  std::vector<std::string>& scratch) const {
  out.clear();
  std::size_t escaped = 0;
  for (Value k = first_child(); k.index_ != end_index();) {
    const Value v = k.next_sibling();
    const std::string_view key = k.raw();
    if (key.find('\\') != std::string_view::npos) ++escaped;
    out.push_back({key, v});
    k = v.next_sibling();
  }
  if (escaped > 0) {
    // Reserved up front: the keys point into these strings, which must not move.
    scratch.clear();
    scratch.reserve(escaped);
    for (Member& member : out) {
      if (member.key.find('\\') == std::string_view::npos) continue;
      scratch.emplace_back();
      Unescape(member.key, scratch.back());
      member.key = scratch.back();
    }
  }
  SortByKey(out);
  // Of equal keys the last one read stands, as it does in a tree that overwrites.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i + 1 < out.size() && out[i + 1].key == out[i].key) continue;
    out[kept++] = out[i];
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
}

Result<Answer> IndexAnswer(std::string body, const ParseOptions& options) {
  if (body.size() >= std::numeric_limits<std::uint32_t>::max())
    return Fail("json: answer of 4 GiB or more");
  if (!text::IsValidUTF8(body)) body = text::ToValidUTF8(body);
  Answer answer;
  answer.bytes_ = std::move(body);
  answer.whole_ = options.keep.empty();
  Indexer indexer(answer, options);
  if (indexer.Run()) return answer;
  // The index reads strictly and stops at the first fault; the tree reader names the fault.
  auto parsed = ParseAnswer(answer.bytes_, options);
  if (!parsed) return Fail(parsed.error());
  return Fail("json: invalid answer");
}

}  // namespace platform::json
