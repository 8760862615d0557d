#include "platform/json/parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/json/exact_integer.h"
#include "platform/text/text.h"

namespace platform::json {
namespace {

using JSON = nlohmann::json;

// nlohmann's texts start with "[json.exception.parse_error.101] " and may end with
// "; last read: '<text of the answer>'": the tag is noise and the quoted text can hold a secret.
std::string CleanMessage(std::string message) {
  if (message.starts_with("[json.exception.")) {
    if (std::size_t end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
  }
  if (std::size_t cut = message.find("; last read:"); cut != std::string::npos) message.erase(cut);
  return message;
}

// Builds the tree from parser events. nlohmann's own tree builders either keep integers or, with
// a callback, rescan every parent array on each closing bracket (quadratic on long lists).
class Builder final : public nlohmann::json_sax<JSON> {
 public:
  explicit Builder(const ParseOptions& options)
      : max_depth_(options.max_depth), keep_(options.keep) {}

  bool null() override { return Add(nullptr); }
  bool boolean(bool value) override { return Add(value); }
  bool number_integer(number_integer_t value) override {
    if (auto digits = IntegerBeyondDouble(value)) return Add(ExactInteger<JSON>(*digits));
    return Add(static_cast<double>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (auto digits = IntegerBeyondDouble(value)) return Add(ExactInteger<JSON>(*digits));
    return Add(static_cast<double>(value));
  }
  // Integers beyond 64 bits arrive here too, with their text.
  bool number_float(number_float_t value, const string_t& text) override {
    if (auto digits = IntegerBeyondDouble(text)) return Add(ExactInteger<JSON>(*digits));
    if (!std::isfinite(value)) return Reject("json: number out of the range of a double");
    return Add(value);
  }
  bool string(string_t& value) override { return Add(std::move(value)); }
  bool binary(binary_t& /*value*/) override { return Reject("json: unexpected binary value"); }

  bool start_object(std::size_t /*elements*/) override { return Open(JSON::object()); }
  bool key(string_t& key) override {
    if (skipped_ > 0) return true;
    if (!keep_.empty()) {
      path_.back() = key;
      member_kept_ = Kept();
      if (!member_kept_) return true;
    }
    member_ = &(*open_.back())[std::move(key)];
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t /*elements*/) override { return Open(JSON::array()); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    return Reject(CleanMessage(error.what()));
  }

  JSON& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool Open(JSON&& container) {
    if (open_.size() + skipped_ >= max_depth_) {
      return Reject(fmt::format("json: nesting deeper than {} levels", max_depth_));
    }
    if (skipped_ > 0 || !PlaceHere()) {
      ++skipped_;
      return true;
    }
    const bool array = container.is_array();
    open_.push_back(Place(std::move(container)));
    if (!keep_.empty()) path_.push_back(array ? "*" : "");
    return true;
  }

  bool Close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    open_.pop_back();
    if (!keep_.empty()) path_.pop_back();
    return true;
  }

  bool Add(JSON&& value) {
    if (skipped_ == 0 && PlaceHere()) Place(std::move(value));
    return true;
  }

  // Whether the value now being read belongs in the tree.
  bool PlaceHere() const {
    if (keep_.empty() || open_.empty()) return true;
    return open_.back()->is_array() ? Kept() : member_kept_;
  }

  // Whether path_ lies on, or below the end of, one of the paths to keep.
  bool Kept() const {
    for (const auto& wanted : keep_) {
      std::size_t n = std::min(wanted.size(), path_.size());
      if (std::equal(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(n), wanted.begin()))
        return true;
    }
    return false;
  }

  JSON* Place(JSON&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    JSON& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool Reject(std::string message) {
    error_ = std::move(message);
    return false;
  }

  const std::size_t max_depth_;
  const std::vector<std::vector<std::string>>& keep_;
  std::vector<std::string>
      path_;                 // with keep_: the path of the innermost open container's current child
  bool member_kept_ = true;  // with keep_: whether the member whose key came last is kept
  std::size_t skipped_ = 0;  // containers being read but not kept, innermost open ones
  JSON root_;
  std::vector<JSON*> open_;  // containers not yet closed, innermost last
  JSON* member_ = nullptr;   // the object member whose key came last
  std::string error_;
};

}  // namespace

Result<nlohmann::json> ParseAnswer(std::string_view body, const ParseOptions& options) {
  // JSON text holds no NUL byte (in a string it must be escaped), but the JSON reader takes one
  // between values for the end of the input and would drop whatever follows.
  if (body.find('\0') != std::string_view::npos) return Fail("json: unexpected NUL byte");
  std::string repaired;
  if (!text::IsValidUTF8(body)) {
    repaired = text::ToValidUTF8(body);
    body = repaired;
  }
  Builder builder(options);
  bool parsed = false;
  try {
    parsed = JSON::sax_parse(body.data(), body.data() + body.size(), &builder);
  } catch (const nlohmann::json::exception& e) {
    return Fail(CleanMessage(e.what()));
  }
  if (!parsed)
    return Fail(builder.error().empty() ? std::string("json: invalid answer") : builder.error());
  return std::move(builder.root());
}

}  // namespace platform::json
