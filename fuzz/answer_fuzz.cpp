// The service's answers: parsing, then every printed form (indented and compact JSON, both YAML
// layouts). Compact JSON must read back as the same value, and the YAML forms must read as YAML.
// The index the commands print from must take the same answers as the tree, refuse the others with
// the same text, and print the same bytes in every form, whole or with only some paths kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/item_names.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/answer_reader.h"
#include "platform/json/answer_writer.h"
#include "platform/json/exact_integer.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/yaml/emitter.h"
#include "platform/yaml/reader.h"

namespace {

// Equality of values as printed, across the number forms: a double beyond 2^53 prints as integer
// digits (1e17 as 100000000000000000, 2.13567890123456e19 as 21356789012345600000), which read
// back as an exact integer: the same number when those digits read as a double give it again.
bool SameValue(const nlohmann::json& a, const nlohmann::json& b) {
  auto a_digits = platform::json::ExactIntegerDigits(a);
  auto b_digits = platform::json::ExactIntegerDigits(b);
  if (a_digits && b_digits) return *a_digits == *b_digits;
  if (a_digits || b_digits) {
    const nlohmann::json& number = a_digits ? b : a;
    const std::string digits(a_digits ? *a_digits : *b_digits);
    return number.is_number_float() && std::strtod(digits.c_str(), nullptr) == number.get<double>();
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!SameValue(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !SameValue(value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

std::string Pieces(const platform::json::Answer& answer,
                   const platform::json::WriteOptions& options) {
  std::string text;
  platform::json::Write(answer, options, [&text](std::string_view piece) { text += piece; });
  return text;
}

// With `helpers`, also with every sequence written by helper threads where it may be.
void CheckYAML(const nlohmann::json& answer, const platform::json::Answer& indexed,
               platform::yaml::Layout layout, bool helpers) {
  auto text = platform::yaml::Emit(answer, layout);
  if (!text) return;
  auto read = platform::yaml::Read(*text);
  if (!read) fuzz::Broken("emitted YAML does not read back", read.error().text() + "\n" + *text);
  std::string pieces;
  auto emitted =
      platform::yaml::Emit(indexed, layout, [&pieces](std::string_view piece) { pieces += piece; });
  if (!emitted || pieces != *text)
    fuzz::Broken("the index emits other YAML than the tree", *text + "\n" + pieces);
  if (!helpers) return;
  pieces.clear();
  emitted = platform::yaml::Emit(
      indexed, layout, [&pieces](std::string_view piece) { pieces += piece; }, 1);
  if (!emitted || pieces != *text)
    fuzz::Broken("helper threads emit other YAML than the tree", *text + "\n" + pieces);
}

// The tree and the index agree on an input: both take it or both refuse it with the same text.
void CheckAgreement(std::string_view input, const platform::Result<nlohmann::json>& tree,
                    const platform::Result<platform::json::Answer>& index) {
  if (tree.has_value() != index.has_value()) {
    fuzz::Broken(tree ? "the index refuses what the tree takes"
                      : "the index takes what the tree refuses",
                 std::string(input));
  }
  if (!tree && tree.error().text() != index.error().text()) {
    fuzz::Broken("the index refuses with another text",
                 tree.error().text() + "\n" + index.error().text());
  }
}

// The answer as the commands read it: a piece at a time, `piece` bytes each.
platform::Result<platform::json::Answer> ReadInPieces(std::string_view input, std::size_t piece,
                                                      const platform::json::ParseOptions& options) {
  platform::json::AnswerReader reader(options, input.size() + 1);
  return reader.ReadWhole(platform::json::MemorySource(input, piece));
}

// The table's names, gathered as the answer is read, are what the tree holds: the same names, the
// same first item without one, or the same fault.
void CheckNames(std::string_view input, const platform::Result<nlohmann::json>& tree) {
  auto names = secret::ItemNamesOf(input);
  if (!tree) {
    if (names || names.error().text() != tree.error().text())
      fuzz::Broken("the names are read where the tree refuses", std::string(input));
    return;
  }
  const nlohmann::json& root = *tree;
  const bool listed = root.is_object() && root.contains("items") && root.at("items").is_array();
  std::vector<std::string> expected;
  std::string unnamed;
  if (listed) {
    for (const nlohmann::json& item : root.at("items")) {
      const bool named = item.is_object() && item.contains("metadata") &&
                         item.at("metadata").is_object() && item.at("metadata").contains("name") &&
                         item.at("metadata").at("name").is_string();
      if (!named) {
        unnamed = fmt::format("item {} of the answer has no text metadata.name", expected.size());
        break;
      }
      expected.push_back(item.at("metadata").at("name").get<std::string>());
    }
  }
  if (!unnamed.empty()) {
    if (names || names.error().text() != unnamed)
      fuzz::Broken("the names miss another item than the tree", std::string(input));
    return;
  }
  if (!names || names->has_value() != listed || (listed && **names != expected))
    fuzz::Broken("the names differ from the tree's", std::string(input));
}

// With only the names of list items kept, as the table of names reads an answer: whole, and in
// pieces (which holds only the kept parts and names a fault itself).
void CheckKept(std::string_view input) {
  const platform::json::ParseOptions names{.keep = {{"items", "*", "metadata", "name"}}};
  auto tree = platform::json::ParseAnswer(input, names);
  auto index = platform::json::IndexAnswer(std::string(input), names);
  CheckAgreement(input, tree, index);
  const std::size_t piece = 1 + input.size() % 7;
  auto streamed = ReadInPieces(input, piece, names);
  CheckAgreement(input, tree, streamed);
  CheckNames(input, tree);
  if (!tree) return;
  auto written = platform::json::Write(*tree);
  if (written && *written != Pieces(*index, {})) fuzz::Broken("the kept parts differ", *written);
  if (written && *written != Pieces(*streamed, {}))
    fuzz::Broken("the kept parts read in pieces differ", *written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto answer = platform::json::ParseAnswer(input);
  auto indexed = platform::json::IndexAnswer(std::string(input));
  CheckAgreement(input, answer, indexed);
  auto streamed = ReadInPieces(input, 1 + input.size() % 5, {});
  CheckAgreement(input, answer, streamed);
  if (answer && Pieces(*streamed, {}) != Pieces(*indexed, {}))
    fuzz::Broken("the answer read in pieces differs", std::string(input));
  CheckKept(input);
  if (!answer) return 0;
  // Helper threads write arrays too, for a share of the inputs: starting them costs time.
  const bool helpers = input.size() % 3 == 0;
  auto indented = platform::json::Write(*answer, {.indent = true});
  if (indented && *indented != Pieces(*indexed, {.indent = true})) {
    fuzz::Broken("the index writes other JSON than the tree", *indented);
  }
  if (indented && helpers && *indented != Pieces(*indexed, {.indent = true, .helpers_from = 1})) {
    fuzz::Broken("helper threads write other JSON than the tree", *indented);
  }
  auto compact = platform::json::Write(*answer);
  if (compact) {
    if (*compact != Pieces(*indexed, {}))
      fuzz::Broken("the index writes other compact JSON than the tree", *compact);
    auto again = platform::json::ParseAnswer(*compact);
    if (!again) fuzz::Broken("written JSON does not parse", again.error().text() + "\n" + *compact);
    if (!SameValue(*again, *answer))
      fuzz::Broken("written JSON reads back as another value", *compact);
  }
  CheckYAML(*answer, *indexed, platform::yaml::Layout::Wide, helpers);
  CheckYAML(*answer, *indexed, platform::yaml::Layout::Compact, helpers);
  return 0;
}
