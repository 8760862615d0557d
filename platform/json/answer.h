// A JSON answer held as its own bytes plus a compact index of where its arrays and objects end.
//
// A large answer is read once to check it whole and to note where each array or object ends;
// nothing is copied or unescaped until it is printed. A scalar or key is found again from the
// bytes, which are known to be sound, so it takes no room in the index; an array or object takes
// 8 bytes, so that what lies inside it is passed over in one step. A tree of nodes takes several
// times the answer, and memory not touched is time not spent.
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
  enum class Kind { Null, Bool, Number, String, Array, Object };

  struct Member;

  // One value of the answer. Cheap to copy; valid while its answer lives.
  class Value {
   public:
    Kind kind() const {
      switch (answer_->bytes_[at_]) {
        case '{': return Kind::Object;
        case '[': return Kind::Array;
        case '"': return Kind::String;
        case 't':
        case 'f': return Kind::Bool;
        case 'n': return Kind::Null;
        default: return Kind::Number;
      }
    }
    // The number's text as written in the answer.
    std::string_view literal() const;
    // A string's text between its quotes, escapes still in it.
    std::string_view raw() const;
    // A string's text with escapes resolved; `scratch` holds it when it had escapes.
    std::string_view text(std::string& scratch) const;
    // Whether a string is written as JSON as it stands in the answer (literal()): no escape in it
    // and none needed.
    bool plain() const { return end_ != 0 ? plain_ : Ended().plain_; }
    // Where the value starts in the answer's bytes, and how many bytes it takes there (an array's
    // or object's brackets and all between them).
    std::uint32_t offset() const { return at_; }
    std::size_t extent() const;

    // Arrays: the elements. Objects: key, value, key, value... in answer order.
    class Iterator;
    struct Range;
    Range children() const;
    bool empty() const { return first_child().at_ == container_end(); }

    // The value of the last member with this key (as JSON readers keep the last of duplicates);
    // nothing for a missing key or a value that is not an object.
    std::optional<Value> Find(std::string_view key) const;

    // An object's members as a JSON tree keeps them: one per key (the last of duplicates), keys
    // in byte order. `scratch` holds the keys that had escapes; `out` is cleared first.
    void SortedMembers(std::vector<Member>& out, std::vector<std::string>& scratch) const;

   private:
    friend class Answer;
    friend class Iterator;
    Value(const Answer* answer, std::uint32_t at, std::uint32_t next)
        : answer_(answer), at_(at), next_(next) {}
    Value first_child() const;
    // In place: finds a scalar's end, and whether a string holds an escape or is written as it
    // stands (nothing to do once found, or for an array or object).
    void End();
    // In place: moves on to the value after this one, or to the closing bracket after the last.
    void MoveOn();
    // This value with End() done.
    Value Ended() const;
    // One past a scalar's last byte.
    std::uint32_t scalar_end() const { return end_ != 0 ? end_ : Ended().end_; }
    // An array's or object's closing bracket.
    std::uint32_t container_end() const { return answer_->slot(next_); }

    const Answer* answer_;
    std::uint32_t at_;  // the value's first byte
    // The slots of the first array or object from at_ on: its own, if it is one.
    std::uint32_t next_;
    std::uint32_t end_ = 0;  // a scalar's end, once found
    bool escaped_ = false;   // with end_: a string holds an escape
    bool plain_ = false;     // with end_: a string is written as it stands
  };

  // One member of an object, its key unescaped.
  struct Member {
    std::string_view key;
    Value value;
    bool plain_key = false;  // the key is written as JSON as it stands, between quotes
  };

  Answer() = default;
  Answer(Answer&&) noexcept = default;
  Answer& operator=(Answer&&) noexcept = default;

  // The top-level value; an answer holds one.
  Value Root() const { return Value(this, root_, 0); }

  // Bytes held: the answer and its index.
  std::size_t footprint() const { return bytes_.capacity() + blocks_.size() * kBlockBytes; }

 private:
  friend class Indexer;

  // The index is a row of slots, two for each array or object in the order they open: the
  // position of its closing bracket, then the slot just past those of the arrays and objects
  // inside it, which follow.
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
  // An array's or object's two slots, filled when it closes at `end` (its closing bracket).
  std::uint32_t AppendContainer();
  void CloseContainer(std::uint32_t index, std::uint32_t end) {
    slot(index) = end;
    slot(index + 1) = size_;
  }
  void AppendSlot(Slot value);
  std::unique_ptr<Slot[], BlockDelete> NewBlock() const;

  std::string bytes_;
  // Fixed blocks rather than one growing array: no copy on growth, and no page touched ahead.
  std::vector<std::unique_ptr<Slot[], BlockDelete>> blocks_;
  std::uint32_t size_ = 0;
  std::uint32_t root_ = 0;  // the top-level value's first byte
  bool whole_ = true;       // the whole answer is indexed, not only kept parts
  // While a large answer is read: the block after the last one, backed ahead of use.
  sys::Prefaulter* prefaulter_ = nullptr;
  std::unique_ptr<Slot[], BlockDelete> spare_;
};

class Answer::Value::Iterator {
 public:
  // From `at` on, to the iterator at the closing bracket after the last value. A scalar's end is
  // found once: for its printing and for the step to the next value.
  explicit Iterator(Value at) : at_(at) { at_.End(); }
  Value operator*() const { return at_; }
  Iterator& operator++() {
    at_.MoveOn();
    at_.End();
    return *this;
  }
  bool operator!=(const Iterator& other) const { return at_.at_ != other.at_.at_; }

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
