#include "cmd/plugin/secret/common/item_names.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/json/answer_reader.h"

namespace secret {

using Kind = platform::json::Answer::Kind;

platform::json::ParseOptions ItemNames::Paths() {
  return {.keep = {{"items", "*", "metadata", "name"}}};
}

void ItemNames::Open(Kind kind) { Value(kind, std::nullopt); }

void ItemNames::Scalar(Kind kind, std::string_view text) { Value(kind, text); }

void ItemNames::Value(Kind kind, std::optional<std::string_view> text) {
  const bool container = kind == Kind::Object || kind == Kind::Array;
  At inner = At::Other;
  if (open_.empty()) {
    top_ = kind;
    if (kind == Kind::Object) inner = At::Root;
  } else {
    switch (open_.back()) {
      case At::Root:
        if (member_ != Member::Items) break;
        // The last `items` counts: what an earlier one held is forgotten.
        items_ = kind == Kind::Array;
        blocks_.clear();
        firsts_.clear();
        ends_.clear();
        count_ = 0;
        unnamed_.reset();
        if (items_) inner = At::Items;
        break;
      case At::Items:
        ++count_;
        name_.reset();
        if (kind == Kind::Object) {
          inner = At::Item;
        } else if (!unnamed_) {
          unnamed_ = count_ - 1;
        }
        break;
      case At::Item:
        // The last metadata counts, with or without a name.
        if (member_ != Member::Metadata) break;
        name_.reset();
        if (kind == Kind::Object) inner = At::Metadata;
        break;
      case At::Metadata:
        if (member_ != Member::Name) break;
        if (kind == Kind::String) {
          name_.emplace(*text);
        } else {
          name_.reset();
        }
        break;
      case At::Other: break;
    }
  }
  member_ = Member::Other;
  if (container) open_.push_back(inner);
}

void ItemNames::Close() {
  const At closed = open_.back();
  open_.pop_back();
  member_ = Member::Other;
  if (closed != At::Item) return;
  if (!name_) {
    if (!unnamed_) unnamed_ = count_ - 1;
    return;
  }
  Keep(*name_);
}

void ItemNames::Keep(std::string_view name) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < name.size()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockBytes, name.size()));
    firsts_.push_back(ends_.size());
  }
  blocks_.back() += name;
  ends_.push_back(static_cast<std::uint32_t>(blocks_.back().size()));
}

void ItemNames::Key(std::string_view key) {
  member_ = Member::Other;
  switch (open_.back()) {
    case At::Root:
      if (key == "items") member_ = Member::Items;
      break;
    case At::Item:
      if (key == "metadata") member_ = Member::Metadata;
      break;
    case At::Metadata:
      if (key == "name") member_ = Member::Name;
      break;
    default: break;
  }
}

platform::Result<bool> ItemNames::ForEach(const std::function<void(std::string_view)>& each) const {
  if (!items_) return false;
  if (unnamed_)
    return platform::Fail(
        fmt::format("item {} of the answer has no text metadata.name", *unnamed_));
  for (std::size_t block = 0; block < blocks_.size(); ++block) {
    const std::size_t last = block + 1 < blocks_.size() ? firsts_[block + 1] : ends_.size();
    std::size_t start = 0;
    for (std::size_t i = firsts_[block]; i < last; ++i) {
      each(std::string_view(blocks_[block]).substr(start, ends_[i] - start));
      start = ends_[i];
    }
  }
  return true;
}

platform::Result<std::optional<std::vector<std::string>>> ItemNamesOf(std::string_view answer) {
  ItemNames names;
  platform::json::AnswerReader reader(ItemNames::Paths(), names, answer.size());
  if (auto read = reader.ReadWhole(platform::json::MemorySource(answer)); !read)
    return platform::Fail(read.error());
  std::vector<std::string> list;
  auto listed = names.ForEach([&list](std::string_view name) { list.emplace_back(name); });
  if (!listed) return platform::Fail(listed.error());
  if (!*listed) return std::nullopt;
  return list;
}

}  // namespace secret
