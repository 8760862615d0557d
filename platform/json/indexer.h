// The index's reader of JSON text, a piece at a time (internal to platform/json: the answer
// reader drives it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/answer.h"
#include "platform/json/kept_values.h"
#include "platform/json/options.h"

namespace platform::sys {
class Prefaulter;
}

namespace platform::json {

// Reads the answer, checking it as strictly as the tree reader, and notes each value it keeps.
// It reads the bytes it is given and stops where they end, to go on when more arrive: it stops
// only between steps (a value, a key with its colon, a comma or a closing bracket), and a step
// changes nothing before it is read whole, so a step cut short is read again from its start.
class Indexer {
 public:
  enum class Step { More, Done, Fault };

  // Where the reading stands: what may come next.
  enum class Phase {
    Start,  // a byte order mark, then the top-level value
    Value,  // a value
    First,  // just after '{' or '[': the closing bracket, or the first key or element
    Key,    // a member's key and its colon
    After,  // after a value: ',' or a closing bracket, or nothing after the top level
    Done,
  };

  // Without kept paths, the answer is the bytes read (Adopt or bytes()) and only its arrays and
  // objects are noted. With kept paths, the answer holds only what it keeps: each kept scalar's or
  // key's bytes and a kept array's or object's brackets are copied into it as they go past, so
  // the bytes read may be dropped. With a `sink` (and kept paths), the kept values go there
  // instead and the answer stays empty.
  // Every value is indexed without kept paths (the index's blocks then ask for huge pages).
  Indexer(Answer& answer, const ParseOptions& options, KeptValues* sink = nullptr)
      : answer_(answer),
        max_depth_(options.max_depth),
        keep_(options.keep),
        copy_kept_(!options.keep.empty() && sink == nullptr),
        sink_(sink) {
    answer_.whole_ = options.keep.empty();
  }

  // Reads on in data[0, size), from where it stopped; `last`: nothing more will come.
  Step Run(const char* data, std::size_t size, bool last);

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

  // The bytes of the answer it builds, for the reader that fills them in place.
  std::string& bytes() { return answer_.bytes_; }
  // Takes a whole answer's bytes at once.
  void Adopt(std::string bytes) { answer_.bytes_ = std::move(bytes); }
  // While it is read, a large answer's index has its next block backed ahead by `prefaulter`;
  // nullptr once reading ends.
  void BackBlocksWith(sys::Prefaulter* prefaulter) {
    answer_.prefaulter_ = prefaulter;
    if (prefaulter == nullptr) answer_.spare_.reset();
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  struct Open {
    std::uint32_t node;  // kNone when the container is not kept
    bool object;
    bool kept;
    bool children_kept;  // objects: whether the member whose key came last is kept
    // With kept paths, as bits by their place in keep_: those that the way down to this
    // container follows, and those that its member now read (or an array's elements) follows.
    // A path followed to its end keeps all below it.
    std::uint64_t within = 0;
    std::uint64_t member = 0;
  };

  // The parts of Run below are inline: defined beside Run, and only Run uses them.

  // One step from phase_; false at a fault, or with starved_ when the bytes ran out first.
  inline bool Advance();

  inline bool Value();

  // The bytes ran out: a fault when no more will come, else the step waits for them.
  inline bool Out();

  inline void AddScalar(std::size_t start, std::size_t end);
  inline std::uint32_t AddContainer(std::size_t start);

  inline void SkipBlanks();

  inline void Close();

  // A member's key and the colon after it.
  inline bool Key();

  // Of `paths`, those that go on through `component` (a key, or "*" for an array's elements) at
  // `depth`, or that ended above it.
  inline std::uint64_t Follow(std::uint64_t paths, std::size_t depth,
                              std::string_view component) const;
  std::uint64_t AllPaths() const {
    return keep_.size() >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << keep_.size()) - 1;
  }

  inline bool String();

  // The escape at pos_ (a backslash); a high surrogate must be followed by a low one.
  inline bool Escape();

  inline bool Word(std::string_view word);

  inline bool Digits();

  inline bool Number();

  Answer& answer_;
  const std::size_t max_depth_;
  const std::vector<std::vector<std::string>>& keep_;
  const bool copy_kept_;
  KeptValues* const sink_;
  std::string scratch_;  // a kept string's or a key's text, unescaped
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool last_ = false;
  std::size_t pos_ = 0;
  std::size_t mark_ = 0;
  Phase phase_ = Phase::Start;
  bool starved_ = false;
  bool too_deep_ = false;
  bool first_ = false;
  std::vector<Open> open_;  // containers not yet closed, innermost last
};

}  // namespace platform::json
