// A JSON answer held as its own bytes plus a compact index of where each value lies.
//
// A large answer is read once to check it whole and to note where every value starts (and where
// each array or object ends); nothing is copied or unescaped until it is printed. The index takes
// 4 bytes a scalar and 8 an array or object, where a tree of nodes takes several times the
// answer, and memory not touched is time not spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/json/options.h"

namespace platform::sys {
class Prefaulter;
}

namespace platform::json {

class Answer {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  struct Member;

  // One value of the answer. Cheap to copy; valid while its answer lives.
  class Value {
   public:
    Kind kind() const;
    // The number's text as written in the answer.
    std::string_view literal() const;
    // A string's text between its quotes, escapes still in it.
    std::string_view raw() const;
    // A string's text with escapes resolved; `scratch` holds it when it had escapes.
    std::string_view text(std::string& scratch) const;
    // The answer's own bytes from this value's first one to the end of the answer.
    std::string_view from_here() const { return std::string_view(answer_->bytes_).substr(start()); }

    // Arrays: the elements. Objects: key, value, key, value... in answer order.
    class Iterator;
    struct Range;
    Range children() const;
    bool empty() const { return end_index() == index_ + 2; }
    Value first_child() const { return Value(answer_, index_ + 2); }
    Value next_sibling() const;
    // The index just past this value's children; a child equal to it ends the iteration.
    std::uint32_t end_index() const;

    // The value of the last member with this key (as JSON readers keep the last of duplicates);
    // nothing for a missing key or a value that is not an object.
    std::optional<Value> Find(std::string_view key) const;

    // An object's members as a JSON tree keeps them: one per key (the last of duplicates), keys
    // in byte order. `scratch` holds the keys that had escapes; `out` is cleared first.
    void SortedMembers(std::vector<Member>& out, std::vector<std::string>& scratch) const;

   private:
    friend class Answer;
    Value(const Answer* answer, std::uint32_t index) : answer_(answer), index_(index) {}
    std::uint32_t start() const { return answer_->slot(index_); }
    // One past a scalar's last byte.
    std::uint32_t scalar_end() const;

    const Answer* answer_;
    std::uint32_t index_;
  };

  // One member of an object, its key unescaped.
  struct Member {
    std::string_view key;
    Value value;
  };

  Answer() = default;
  Answer(Answer&&) noexcept = default;
  Answer& operator=(Answer&&) noexcept = default;

  // The top-level value; an answer holds one.
  Value Root() const { return Value(this, 0); }

  // Bytes held: the answer and its index.
  std::size_t footprint() const { return bytes_.capacity() + blocks_.size() * kBlockBytes; }

 private:
  friend class Indexer;

  // The index is a row of slots. A scalar takes one: its first byte (its end is found again
  // when it is printed). An array or object takes two: its first byte, then the index just past
  // the last slot inside; its children follow.
  using Slot = std::uint32_t;
  // Blocks of 2 MiB on 2 MiB boundaries, which a huge page covers exactly.
  static constexpr std::uint32_t kBlockShift = 19;
  static constexpr std::uint32_t kBlockSlots = 1u << kBlockShift;
  static constexpr std::size_t kBlockBytes = kBlockSlots * sizeof(Slot);
  struct BlockDelete {
    void operator()(Slot* block) const;
  };

  Slot slot(std::uint32_t index) const {
    return blocks_[index >> kBlockShift][index & (kBlockSlots - 1)];
  }
  Slot& slot(std::uint32_t index) {
    return blocks_[index >> kBlockShift][index & (kBlockSlots - 1)];
  }
  // A scalar's slot, or an array's or object's two (the second filled when it closes).
  std::uint32_t AppendScalar(std::uint32_t start);
  std::uint32_t AppendContainer(std::uint32_t start);
  void CloseContainer(std::uint32_t index) { slot(index + 1) = size_; }
  void AppendSlot(Slot value);
  std::unique_ptr<Slot[], BlockDelete> NewBlock() const;

  std::string bytes_;
  // Fixed blocks rather than one growing array: no copy on growth, and no page touched ahead.
  std::vector<std::unique_ptr<Slot[], BlockDelete>> blocks_;
  std::uint32_t size_ = 0;
  bool whole_ = true;  // every value is indexed, not only kept parts
  // While a large answer is read: the block after the last one, backed ahead of use.
  sys::Prefaulter* prefaulter_ = nullptr;
  std::unique_ptr<Slot[], BlockDelete> spare_;
};

class Answer::Value::Iterator {
 public:
  explicit Iterator(Value at) : at_(at) {}
  Value operator*() const { return at_; }
  Iterator& operator++() {
    at_ = at_.next_sibling();
    return *this;
  }
  bool operator!=(const Iterator& other) const { return at_.index_ != other.at_.index_; }

 private:
  Value at_;
};

struct Answer::Value::Range {
  Iterator first;
  Iterator last;
  Iterator begin() const { return first; }
  Iterator end() const { return last; }
};

}  // namespace platform::json
