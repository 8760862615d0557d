#include "platform/json/answer.h"

#include <algorithm>
#include <new>

#include "platform/json/lexical.h"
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

std::uint32_t Answer::AppendScalar(std::uint32_t start) {
  const std::uint32_t index = size_;
  AppendSlot(start);
  return index;
}

std::uint32_t Answer::AppendContainer(std::uint32_t start) {
  const std::uint32_t index = size_;
  AppendSlot(start);
  AppendSlot(0);
  return index;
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

std::uint32_t Answer::Value::scalar_end() const {
  const std::string_view bytes = answer_->bytes_;
  std::size_t at = start();
  switch (bytes[at]) {
    case '"': return static_cast<std::uint32_t>(StringEnd(bytes, at));
    case 't':
    case 'n': return static_cast<std::uint32_t>(at + 4);
    case 'f': return static_cast<std::uint32_t>(at + 5);
    default:
      while (at < bytes.size() && IsNumberByte(bytes[at])) ++at;
      return static_cast<std::uint32_t>(at);
  }
}

std::string_view Answer::Value::literal() const {
  const std::uint32_t from = start();
  return std::string_view(answer_->bytes_).substr(from, scalar_end() - from);
}

std::string_view Answer::Value::raw() const {
  const std::uint32_t from = start();
  return std::string_view(answer_->bytes_).substr(from + 1, scalar_end() - from - 2);
}

std::string_view Answer::Value::text(std::string& scratch) const {
  const std::uint32_t from = start();
  bool escaped = false;
  const std::size_t end = StringEnd(answer_->bytes_, from, &escaped);
  const std::string_view inside =
      std::string_view(answer_->bytes_).substr(from + 1, end - from - 2);
  if (!escaped) return inside;
  Unescape(inside, scratch);
  return scratch;
}

Answer::Value Answer::Value::next_sibling() const {
  const char c = answer_->bytes_[start()];
  return Value(answer_, c == '{' || c == '[' ? end_index() : index_ + 1);
}

Answer::Value::Range Answer::Value::children() const {
  return Range{Iterator(first_child()), Iterator(Value(answer_, end_index()))};
}

std::uint32_t Answer::Value::end_index() const { return answer_->slot(index_ + 1); }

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

}  // namespace platform::json
