#include "platform/json/answer.h"

#include <algorithm>
#include <new>

#include "platform/json/lexical.h"
#include "platform/json/quote.h"
#include "platform/sys/memory.h"
#include "platform/sys/prefaulter.h"

namespace platform::json {
namespace {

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

// The first byte of the next value from `at` on, or the closing bracket after the last one. Between
// values lie blanks and a comma or a key's colon (in an answer of kept parts only, nothing).
std::uint32_t NextValue(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && (bytes[at] == ',' || bytes[at] == ':' || IsBlank(bytes[at]))) ++at;
  return static_cast<std::uint32_t>(at);
}

}  // namespace

void Answer::BlockDelete::operator()(Slot* block) const {
  ::operator delete (block, std::align_val_t{kBlockBytes});
}

std::unique_ptr<Answer::Slot[], Answer::BlockDelete> Answer::NewBlock() const {
  void* block = ::operator new (kBlockBytes, std::align_val_t{kBlockBytes});
  // The first blocks serve small answers, and an index of a few kept parts stays small: neither
  // would fill its huge pages. A large answer's whole index takes them from the third block on.
  if (whole_ && blocks_.size() >= 2) sys::AdviseHugePages(block, kBlockBytes);
  return std::unique_ptr<Slot[], BlockDelete>(static_cast<Slot*>(block));
}

void Answer::AppendSlot(Slot value) {
  if ((size_ & (kBlockSlots - 1)) == 0) {
    blocks_.push_back(spare_ ? std::move(spare_) : NewBlock());
    if (prefaulter_ != nullptr && whole_ && blocks_.size() >= 2) {
      spare_ = NewBlock();
      prefaulter_->Add(spare_.get(), kBlockBytes);
    }
  }
  slot(size_++) = value;
}

std::uint32_t Answer::AppendContainer() {
  const std::uint32_t index = size_;
  AppendSlot(0);
  AppendSlot(0);
  return index;
}

void Answer::Value::End() {
  if (end_ != 0) return;
  const std::string_view bytes = answer_->bytes_;
  switch (bytes[at_]) {
    case '"': {
      // Most strings are written back as they stand: one pass finds that and their end.
      const std::size_t plain = PlainRunEnd(bytes, at_ + 1);
      if (plain < bytes.size() && bytes[plain] == '"') {
        end_ = static_cast<std::uint32_t>(plain + 1);
        plain_ = true;
      } else {
        // The byte before `plain` is the opening quote or a plain one: neither ends the string
        // nor starts an escape, so the end is sought from there.
        end_ = static_cast<std::uint32_t>(StringEnd(bytes, plain - 1, &escaped_));
      }
      return;
    }
    case 't':
    case 'n': end_ = at_ + 4; return;
    case 'f': end_ = at_ + 5; return;
    case '{':
    case '[':
    case '}':
    case ']': return;  // no scalar: an array or object, or the end of one's children
    default: {
      std::size_t at = at_;
      while (at < bytes.size() && IsNumberByte(bytes[at])) ++at;
      end_ = static_cast<std::uint32_t>(at);
      return;
    }
  }
}

void Answer::Value::MoveOn() {
  std::uint32_t after;
  if (const char c = answer_->bytes_[at_]; c == '{' || c == '[') {
    after = container_end() + 1;
    next_ = answer_->slot(next_ + 1);
  } else {
    End();
    after = end_;
  }
  at_ = NextValue(answer_->bytes_, after);
  end_ = 0;
  escaped_ = plain_ = false;
}

Answer::Value Answer::Value::Ended() const {
  Value ended = *this;
  ended.End();
  return ended;
}

std::string_view Answer::Value::literal() const {
  return std::string_view(answer_->bytes_).substr(at_, scalar_end() - at_);
}

std::string_view Answer::Value::raw() const {
  return std::string_view(answer_->bytes_).substr(at_ + 1, scalar_end() - at_ - 2);
}

std::string_view Answer::Value::text(std::string& scratch) const {
  const Value ended = end_ != 0 ? *this : Ended();
  const std::string_view inside =
      std::string_view(answer_->bytes_).substr(at_ + 1, ended.end_ - at_ - 2);
  if (!ended.escaped_) return inside;
  Unescape(inside, scratch);
  return scratch;
}

std::size_t Answer::Value::extent() const {
  if (const char c = answer_->bytes_[at_]; c == '{' || c == '[') return container_end() + 1 - at_;
  return scalar_end() - at_;
}

Answer::Value Answer::Value::first_child() const {
  return Value(answer_, NextValue(answer_->bytes_, at_ + 1), next_ + 2);
}

Answer::Value::Range Answer::Value::children() const {
  return Range{Iterator(first_child()), Iterator(Value(answer_, container_end(), next_))};
}

std::optional<Answer::Value> Answer::Value::Find(std::string_view key) const {
  if (kind() != Kind::Object) return std::nullopt;
  std::optional<Value> found;
  std::string scratch;
  const std::uint32_t end = container_end();
  for (Value at = first_child(); at.at_ != end; at.MoveOn()) {
    at.End();
    const bool match = at.text(scratch) == key;
    at.MoveOn();
    if (match) found = at.Ended();
  }
  return found;
}

void Answer::Value::SortedMembers(std::vector<Member>& out,
                                  std::vector<std::string>& scratch) const {
  out.clear();
  std::size_t escaped = 0;
  const std::uint32_t end = container_end();
  for (Value at = first_child(); at.at_ != end; at.MoveOn()) {
    at.End();
    const std::string_view key = at.raw();
    const bool plain_key = at.plain_;
    if (at.escaped_) ++escaped;
    at.MoveOn();
    at.End();
    out.push_back({key, at, plain_key});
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

}  // namespace platform::json
