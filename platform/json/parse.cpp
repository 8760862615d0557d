#include "platform/json/parse.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace platform::json {
namespace {

using Json = nlohmann::json;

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
class Builder final : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return Add(nullptr); }
  bool boolean(bool value) override { return Add(value); }
  bool number_integer(number_integer_t value) override { return Add(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Add(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    if (!std::isfinite(value)) return Reject("json: number out of the range of a double");
    return Add(value);
  }
  bool string(string_t& value) override { return Add(std::move(value)); }
  bool binary(binary_t& /*value*/) override { return Reject("json: unexpected binary value"); }

  bool start_object(std::size_t /*elements*/) override { return Open(Json::object()); }
  bool key(string_t& key) override {
    member_ = &(*open_.back())[std::move(key)];
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*elements*/) override { return Open(Json::array()); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    return Reject(CleanMessage(error.what()));
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool Open(Json&& container) {
    if (open_.size() >= max_depth_) return Reject(fmt::format("json: nesting deeper than {} levels", max_depth_));
    open_.push_back(Place(std::move(container)));
    return true;
  }

  bool Add(Json&& value) {
    Place(std::move(value));
    return true;
  }

  Json* Place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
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
  Json root_;
  std::vector<Json*> open_;  // containers not yet closed, innermost last
  Json* member_ = nullptr;   // the object member whose key came last
  std::string error_;
};

}  // namespace

Result<nlohmann::json> ParseAnswer(std::string_view body, const ParseOptions& options) {
  std::string repaired;
  if (!text::IsValidUtf8(body)) {
    repaired = text::ToValidUtf8(body);
    body = repaired;
  }
  Builder builder(options.max_depth);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(body.data(), body.data() + body.size(), &builder);
  } catch (const nlohmann::json::exception& e) {
    return Fail(CleanMessage(e.what()));
  }
  if (!parsed) return Fail(builder.error().empty() ? std::string("json: invalid answer") : builder.error());
  return std::move(builder.root());
}

}  // namespace platform::json
