#include "platform/yaml/reader.h"

#include <yaml.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/yaml/scalar.h"

namespace platform::yaml {
namespace {

// Owns a libyaml parser.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
    }
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

// Owns one event.
class Event {
 public:
  Event() = default;
  ~Event() {
    if (filled_) yaml_event_delete(&event_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  yaml_event_t* get() { return &event_; }
  void Filled() { filled_ = true; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

Error ParserError(const yaml_parser_t& parser) {
  std::string problem = parser.problem != nullptr ? parser.problem : "syntax error";
  const yaml_mark_t& mark = parser.problem_mark;
  std::string text = fmt::format("yaml: line {}, column {}: {}", mark.line + 1, mark.column + 1, problem);
  if (parser.context != nullptr) text += fmt::format(" ({})", parser.context);
  return Error(std::move(text));
}

std::string TagOf(const unsigned char* tag) {
  if (tag == nullptr) return "";
  std::string text(reinterpret_cast<const char*>(tag));
  return text == "!" ? "" : text;
}

std::size_t ByteBudget(std::size_t text_size, const ReadOptions& options) {
  const std::size_t factor = std::max<std::size_t>(options.max_expansion, 1);
  const std::size_t scaled = text_size > SIZE_MAX / factor ? SIZE_MAX : text_size * factor;
  return std::max(options.min_bytes, scaled);
}

class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const ReadOptions& options)
      : parser_(text), options_(options), max_bytes_(ByteBudget(text.size(), options)) {}

  Result<Node> Build() {
    if (!parser_.ok()) return Fail("yaml: cannot initialise the parser");
    bool in_document = false;
    for (;;) {
      Event event;
      if (yaml_parser_parse(parser_.get(), event.get()) == 0) return Fail(ParserError(*parser_.get()));
      event.Filled();
      const yaml_event_t& e = *event;
      switch (e.type) {
        case YAML_STREAM_START_EVENT:
          break;
        case YAML_STREAM_END_EVENT:
          return EmptyDocument();
        case YAML_DOCUMENT_START_EVENT:
          in_document = true;
          break;
        case YAML_DOCUMENT_END_EVENT:
          // Only the first document counts; later ones are never parsed.
          if (has_root_) return std::move(root_);
          return EmptyDocument();
        case YAML_SCALAR_EVENT: {
          Node node = Positioned(e);
          node.kind = NodeKind::Scalar;
          node.tag = TagOf(e.data.scalar.tag);
          node.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
          node.style = StyleOf(e.data.scalar.style);
          if (auto added = Add(std::move(node), e.data.scalar.anchor); !added) return Fail(added.error());
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          if (stack_.size() >= options_.max_depth) {
            return Fail(fmt::format("yaml: line {}: document nested deeper than {} levels",
                                    e.start_mark.line + 1, options_.max_depth));
          }
          Frame frame;
          frame.node = Positioned(e);
          bool is_sequence = e.type == YAML_SEQUENCE_START_EVENT;
          frame.node.kind = is_sequence ? NodeKind::Sequence : NodeKind::Mapping;
          frame.node.tag = TagOf(is_sequence ? e.data.sequence_start.tag : e.data.mapping_start.tag);
          const unsigned char* anchor =
              is_sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
          if (anchor != nullptr) frame.anchor = reinterpret_cast<const char*>(anchor);
          frame.nodes_before = node_count_;
          frame.bytes_before = byte_count_;
          if (auto counted = Count(1, frame.node.tag.size()); !counted) return Fail(counted.error());
          stack_.push_back(std::move(frame));
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          Frame frame = std::move(stack_.back());
          stack_.pop_back();
          if (!frame.anchor.empty()) {
            anchors_[frame.anchor] = Anchor{std::make_shared<Node>(frame.node), node_count_ - frame.nodes_before,
                                            byte_count_ - frame.bytes_before};
          }
          if (auto placed = Place(std::move(frame.node)); !placed) return Fail(placed.error());
          break;
        }
        case YAML_ALIAS_EVENT: {
          std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
          auto found = anchors_.find(name);
          if (found == anchors_.end()) {
            return Fail(fmt::format("yaml: line {}: unknown anchor '{}' referenced", e.start_mark.line + 1, name));
          }
          const Anchor& anchor = found->second;
          if (auto counted = Count(anchor.nodes, anchor.bytes); !counted) return Fail(counted.error());
          if (auto placed = Place(Node(*anchor.node)); !placed) return Fail(placed.error());
          break;
        }
        case YAML_NO_EVENT:
          return Fail("yaml: unexpected end of input");
      }
      (void)in_document;
    }
  }

 private:
  struct Frame {
    Node node;
    std::string anchor;
    std::optional<Node> pending_key;
    // The counts when the collection began, so an anchored one knows what an alias to it costs.
    std::size_t nodes_before = 0;
    std::size_t bytes_before = 0;
  };

  // An anchored node and what it expands to.
  struct Anchor {
    std::shared_ptr<const Node> node;
    std::size_t nodes = 0;
    std::size_t bytes = 0;
  };

  static Node Positioned(const yaml_event_t& e) {
    Node node;
    node.line = static_cast<int>(e.start_mark.line) + 1;
    node.column = static_cast<int>(e.start_mark.column) + 1;
    return node;
  }

  static ScalarStyle StyleOf(yaml_scalar_style_t style) {
    switch (style) {
      case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::SingleQuoted;
      case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::DoubleQuoted;
      case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
      case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
      default: return ScalarStyle::Plain;
    }
  }

  static Node EmptyDocument() {
    Node node;
    node.line = 1;
    node.column = 1;
    return node;
  }

  // Counted before anything is copied, so a refused alias costs no memory.
  Result<void> Count(std::size_t nodes, std::size_t bytes) {
    node_count_ += nodes;
    byte_count_ += bytes;
    if (node_count_ > options_.max_nodes) {
      return Fail(fmt::format("yaml: document expands to more than {} nodes (too many aliases?)",
                              options_.max_nodes));
    }
    if (byte_count_ > max_bytes_) {
      return Fail(fmt::format("yaml: document expands to more than {} bytes (too many aliases?)", max_bytes_));
    }
    return {};
  }

  Result<void> Add(Node node, const unsigned char* anchor) {
    const std::size_t bytes = node.value.size() + node.tag.size();
    if (auto counted = Count(1, bytes); !counted) return counted;
    if (anchor != nullptr) anchors_[reinterpret_cast<const char*>(anchor)] = Anchor{std::make_shared<Node>(node), 1, bytes};
    return Place(std::move(node));
  }

  // Puts a finished node into its parent, or makes it the document's root.
  Result<void> Place(Node node) {
    if (stack_.empty()) {
      root_ = std::move(node);
      has_root_ = true;
      return {};
    }
    Frame& parent = stack_.back();
    if (parent.node.kind == NodeKind::Sequence) {
      parent.node.items.push_back(std::move(node));
    } else if (!parent.pending_key) {
      parent.pending_key = std::move(node);
    } else {
      parent.node.entries.emplace_back(std::move(*parent.pending_key), std::move(node));
      parent.pending_key.reset();
    }
    return {};
  }

  Parser parser_;
  const ReadOptions& options_;
  std::vector<Frame> stack_;
  std::size_t max_bytes_;
  std::map<std::string, Anchor> anchors_;
  std::size_t node_count_ = 0;
  std::size_t byte_count_ = 0;
  Node root_;
  bool has_root_ = false;
};

}  // namespace

Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

bool Node::IsNull() const { return kind == NodeKind::Scalar && ResolveScalar(*this).type == ScalarType::Null; }

const Node* Node::Find(std::string_view key) const {
  if (kind != NodeKind::Mapping) return nullptr;
  for (const auto& [k, v] : entries) {
    if (k.kind == NodeKind::Scalar && k.value == key) return &v;
  }
  return nullptr;
}

std::string Node::ShapeName() const {
  switch (kind) {
    case NodeKind::Sequence: return "sequence";
    case NodeKind::Mapping: return "mapping";
    case NodeKind::Scalar: break;
  }
  switch (ResolveScalar(*this).type) {
    case ScalarType::Null: return "null";
    case ScalarType::Bool: return "bool";
    case ScalarType::Int:
    case ScalarType::Uint:
    case ScalarType::BigInt: return "int";
    case ScalarType::Float: return "float";
    case ScalarType::Timestamp: return "timestamp";
    case ScalarType::String: return "string";
  }
  return "scalar";
}

Result<Node> Read(std::string_view text, const ReadOptions& options) {
  TreeBuilder builder(text, options);
  return builder.Build();
}

}  // namespace platform::yaml
