#include "platform/json/jsonpath.h"

#include <algorithm>
#include <optional>

#include "platform/json/jsonpath_evaluator.h"
#include "platform/json/jsonpath_syntax.h"

namespace platform::json {
namespace {

using jsonpath::Node;
using Path = std::vector<std::string>;

// The most paths a reader keeps (ParseOptions::keep).
constexpr std::size_t kMaxPaths = 64;

// A key no answer is expected to hold: a path that ends in it keeps the containers on its way,
// and so the elements a range counts, without anything inside them. Were an answer to hold it,
// that member would be kept as well, which changes nothing printed.
const std::string kNoKey(1, '\0');

// Where the values of a step lie in the answer: at `path`, or with `below`, anywhere at or under
// it.
struct Position {
  Path path;
  bool below = false;
};

// Finds the paths a template reads, by following its steps as the evaluator takes them. Whatever
// it cannot follow exactly makes the whole answer needed.
class PathFinder {
 public:
  // nullopt: the whole answer.
  std::optional<std::vector<Path>> Find(const Node& root) {
    std::vector<std::vector<Position>> ranges{{Position{}}};
    for (const Node& node : root.nodes) {
      if (node.type != Node::Type::List) continue;
      const std::vector<Node>& steps = node.nodes;
      const bool opens = !steps.empty() && steps.front().type == Node::Type::Identifier &&
                         steps.front().text == "range";
      if (steps.size() == 1 && steps.front().type == Node::Type::Identifier &&
          steps.front().text == "end") {
        if (ranges.size() > 1) ranges.pop_back();
        continue;
      }
      std::vector<Position> at = Steps(steps, opens ? 1 : 0, ranges.back());
      if (all_) return std::nullopt;
      for (const Position& position : at) {
        Path path = position.path;
        // A range's elements are counted, whatever its body reads of them.
        if (opens && !position.below) path.push_back(kNoKey);
        Need(std::move(path));
      }
      if (opens) ranges.push_back(std::move(at));
    }
    // A range without its end is read in ways the steps above do not follow.
    if (ranges.size() != 1 || all_) return std::nullopt;
    std::sort(needed_.begin(), needed_.end());
    needed_.erase(std::unique(needed_.begin(), needed_.end()), needed_.end());
    // A path that only keeps a range's elements is not needed beside one that goes through them.
    std::erase_if(needed_, [this](const Path& path) {
      if (path.empty() || path.back() != kNoKey) return false;
      return std::any_of(needed_.begin(), needed_.end(), [&path](const Path& other) {
        return other != path && other.size() + 1 >= path.size() &&
               std::equal(path.begin(), path.end() - 1, other.begin());
      });
    });
    if (needed_.empty()) needed_.push_back({kNoKey});
    if (needed_.size() > kMaxPaths) return std::nullopt;
    for (const Path& path : needed_)
      if (path.empty()) return std::nullopt;
    return needed_;
  }

 private:
  void Need(Path path) { needed_.push_back(std::move(path)); }

  static bool HasIdentifier(const Node& node) {
    if (node.type == Node::Type::Identifier) return true;
    return std::any_of(node.nodes.begin(), node.nodes.end(), HasIdentifier);
  }

  // The positions that steps[first...] lead to from `at`.
  std::vector<Position> Steps(const std::vector<Node>& steps, std::size_t first,
                              std::vector<Position> at) {
    for (std::size_t i = first; i < steps.size() && !all_; ++i) at = Step(steps[i], std::move(at));
    return at;
  }

  std::vector<Position> Step(const Node& step, std::vector<Position> at) {
    switch (step.type) {
      case Node::Type::Field:
      case Node::Type::Array:
        for (Position& position : at)
          if (!position.below)
            position.path.push_back(step.type == Node::Type::Field ? step.text : "*");
        return at;
      case Node::Type::Filter:
        // A range or end inside a filter changes how the template is read.
        if (HasIdentifier(step)) all_ = true;
        [[fallthrough]];
      case Node::Type::Wildcard:
      case Node::Type::Recursive:
        // The value is read through: all of it is needed.
        for (Position& position : at) position.below = true;
        return at;
      case Node::Type::Union: {
        std::vector<Position> all;
        for (const Node& list : step.nodes) {
          std::vector<Position> part = Steps(list.nodes, 0, at);
          all.insert(all.end(), part.begin(), part.end());
        }
        return all;
      }
      case Node::Type::List: return Steps(step.nodes, 0, std::move(at));
      case Node::Type::Text:
      case Node::Type::Int:
      case Node::Type::Float:
      case Node::Type::Bool:
        // The template's own values: nothing in the values before them is read, but those must
        // be there, as a number or boolean is given once for each, and the steps that led to
        // them may fail (an index beyond the end).
        for (const Position& position : at) {
          Path path = position.path;
          if (!position.below) path.push_back(kNoKey);
          Need(std::move(path));
        }
        return {};
      case Node::Type::Identifier: all_ = true; return {};
    }
    all_ = true;
    return {};
  }

  std::vector<Path> needed_;
  bool all_ = false;
};

}  // namespace

Result<JSONPath> JSONPath::Parse(std::string_view text) {
  auto root = jsonpath::ParseTemplate(text);
  if (!root) return std::unexpected(std::move(root.error()));
  JSONPath path;
  auto shared = std::make_shared<const Node>(std::move(*root));
  if (auto paths = PathFinder().Find(*shared)) path.paths_ = std::move(*paths);
  path.root_ = std::move(shared);
  return path;
}

Result<std::string> JSONPath::Execute(const Answer& answer) const {
  return jsonpath::Evaluate(*root_, answer.Root());
}

}  // namespace platform::json
