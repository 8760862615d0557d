// The names of a list answer's items (items[*].metadata.name), gathered while the answer is read:
// only the names are held, however large the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/json/answer.h"
#include "platform/json/kept_values.h"
#include "platform/json/options.h"

namespace secret {

class ItemNames final : public platform::json::KeptValues {
 public:
  // What a reader keeps of the answer for this: the items' names.
  static platform::json::ParseOptions Paths();

  void Open(platform::json::Answer::Kind kind) override;
  void Close() override;
  void Key(std::string_view key) override;
  void Scalar(platform::json::Answer::Kind kind, std::string_view text) override;

  // The kind of the answer's top-level value (once it was read).
  platform::json::Answer::Kind top() const { return top_; }

  // Gives the names in answer order, once every item is known to have one. As a JSON reader
  // takes an answer, the last of duplicate keys counts. False when `items` is missing or not an
  // array; an error for an item without a text metadata.name.
  platform::Result<bool> ForEach(const std::function<void(std::string_view)>& each) const;

 private:
  // Where the value now read stands, by the containers open around it.
  enum class At { Other, Root, Items, Item, Metadata };

  void Value(platform::json::Answer::Kind kind, std::optional<std::string_view> text);
  // Adds an item's name to the last block, or to a new one when it does not fit.
  void Keep(std::string_view name);

  // Which member's value comes next, in the containers where it matters.
  enum class Member { Other, Items, Metadata, Name };

  platform::json::Answer::Kind top_ = platform::json::Answer::Kind::Null;
  std::vector<At> open_;  // the kept containers not yet closed, innermost last
  Member member_ = Member::Other;
  // The last `items` member: whether there was one and it is an array, its items' names and the
  // first item without a text name.
  bool items_ = false;
  // The names are kept in blocks that are never moved (a name is never split between two), so
  // that gathering many copies none: which name each block starts with, and where in its block
  // each name ends.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  std::vector<std::string> blocks_;
  std::vector<std::size_t> firsts_;
  std::vector<std::uint32_t> ends_;
  std::size_t count_ = 0;
  std::optional<std::size_t> unnamed_;
  // The item now read: its name, once its last metadata's last name is a text.
  std::optional<std::string> name_;
};

// The names of a whole answer read from memory, as ForEach gives them; nullopt for false. Fails
// as the reader does on a broken answer.
platform::Result<std::optional<std::vector<std::string>>> ItemNamesOf(std::string_view answer);

}  // namespace secret
