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
  const yaml_parser_t& operator*() const { return parser_; }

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
  std::string text =
      fmt::format("yaml: line {}, column {}: {}", mark.line + 1, mark.column + 1, problem);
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
  // The byte budget follows `file_size`, the whole text's size even when only a part is parsed.
  TreeBuilder(std::string_view text, const ReadOptions& options, std::size_t file_size)
      : parser_(text), options_(options), max_bytes_(ByteBudget(file_size, options)) {}

  // What an empty stream reads as: a plain empty scalar, which is null.
  static Node EmptyDocument() {
    Node node;
    node.line = 1;
    node.column = 1;
    return node;
  }

  // Reads the events of the next document: its root, or nullopt when the stream has ended.
  Result<std::optional<Node>> NextDocument() {
    if (!parser_.ok()) return Fail("yaml: cannot initialise the parser");
    root_ = Node();
    has_root_ = false;
    root_is_blank_ = false;
    anchors_.clear();  // anchors belong to their document
    for (;;) {
      Event event;
      if (yaml_parser_parse(parser_.get(), event.get()) == 0)
        return Fail(ParserError(*parser_.get()));
      event.Filled();
      const yaml_event_t& e = *event;
      switch (e.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_START_EVENT: break;
        case YAML_STREAM_END_EVENT: return std::optional<Node>();
        case YAML_DOCUMENT_END_EVENT:
          ended_by_marker_ = e.data.document_end.implicit == 0;
          if (has_root_) return std::optional<Node>(std::move(root_));
          return std::optional<Node>(EmptyDocument());
        case YAML_SCALAR_EVENT: {
          Node node = Positioned(e);
          node.kind = NodeKind::Scalar;
          node.tag = TagOf(e.data.scalar.tag);
          node.value.assign(reinterpret_cast<const char*>(e.data.scalar.value),
                            e.data.scalar.length);
          node.style = StyleOf(e.data.scalar.style);
          const bool is_root = stack_.empty();
          if (auto added = Add(std::move(node), e.data.scalar.anchor); !added)
            return Fail(added.error());
          if (is_root) root_is_blank_ = IsBlank(e);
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
          frame.node.tag =
              TagOf(is_sequence ? e.data.sequence_start.tag : e.data.mapping_start.tag);
          const unsigned char* anchor =
              is_sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
          if (anchor != nullptr) frame.anchor = reinterpret_cast<const char*>(anchor);
          frame.nodes_before = node_count_;
          frame.bytes_before = byte_count_;
          if (auto counted = Count(1, frame.node.tag.size()); !counted)
            return Fail(counted.error());
          stack_.push_back(std::move(frame));
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          Frame frame = std::move(stack_.back());
          stack_.pop_back();
          if (!frame.anchor.empty()) {
            anchors_[frame.anchor] =
                Anchor{std::make_shared<Node>(frame.node), node_count_ - frame.nodes_before,
                       byte_count_ - frame.bytes_before};
          }
          if (auto placed = Place(std::move(frame.node)); !placed) return Fail(placed.error());
          break;
        }
        case YAML_ALIAS_EVENT: {
          std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
          auto found = anchors_.find(name);
          if (found == anchors_.end()) {
            return Fail(fmt::format("yaml: line {}: unknown anchor '{}' referenced",
                                    e.start_mark.line + 1, name));
          }
          const Anchor& anchor = found->second;
          if (auto counted = Count(anchor.nodes, anchor.bytes); !counted)
            return Fail(counted.error());
          if (auto placed = Place(Node(*anchor.node)); !placed) return Fail(placed.error());
          break;
        }
        case YAML_NO_EVENT: return Fail("yaml: unexpected end of input");
      }
    }
  }

  // Where the reader refused the input (bad encoding, a control character), after a failed read.
  std::optional<std::size_t> BadByte() const {
    const yaml_parser_t& parser = *parser_;
    if (parser.error != YAML_READER_ERROR) return std::nullopt;
    return parser.problem_offset;
  }

  // Whether the document last read holds nothing: no text, tag or anchor (a lone "---").
  bool DocumentIsBlank() const { return root_is_blank_; }

  // Whether the document last read was closed by "---" or "..." rather than by the end of the text.
  bool EndedByMarker() const { return ended_by_marker_; }

  // Whether the rest of the stream holds anything but blank documents. It stops at the first event
  // with content, so a later document is never built, expanded or nested into; text that does not
  // parse counts as content.
  bool MoreContent() {
    for (bool first = true;; first = false) {
      Event event;
      if (yaml_parser_parse(parser_.get(), event.get()) == 0) return true;
      event.Filled();
      const yaml_event_t& e = *event;
      if (first && e.type == YAML_DOCUMENT_START_EVENT) ended_by_marker_ = true;
      switch (e.type) {
        case YAML_STREAM_END_EVENT: return false;
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_START_EVENT:
        case YAML_DOCUMENT_END_EVENT: break;
        case YAML_SCALAR_EVENT:
          // Any collection ends the scan, so a scalar here is a document's root.
          if (!IsBlank(e)) return true;
          break;
        default: return true;
      }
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

  static bool IsBlank(const yaml_event_t& e) {
    return e.data.scalar.length == 0 && e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE &&
           e.data.scalar.tag == nullptr && e.data.scalar.anchor == nullptr;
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
      return Fail(fmt::format("yaml: document expands to more than {} bytes (too many aliases?)",
                              max_bytes_));
    }
    return {};
  }

  Result<void> Add(Node node, const unsigned char* anchor) {
    const std::size_t bytes = node.value.size() + node.tag.size();
    if (auto counted = Count(1, bytes); !counted) return counted;
    if (anchor != nullptr)
      anchors_[reinterpret_cast<const char*>(anchor)] =
          Anchor{std::make_shared<Node>(node), 1, bytes};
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
  bool root_is_blank_ = false;
  bool ended_by_marker_ = false;
};

}  // namespace

Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

bool Node::IsNull() const {
  return kind == NodeKind::Scalar && ResolveScalar(*this).type == ScalarType::Null;
}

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
  TreeBuilder builder(text, options, text.size());
  auto document = builder.NextDocument();
  if (!document) return Fail(document.error());
  if (!*document) return TreeBuilder::EmptyDocument();
  return std::move(**document);
}

namespace {

// The first document with content, and what ReadFirstDocument needs to judge a reader error.
struct FirstRead {
  Result<FirstDocument> document;
  bool ended_by_marker = false;
  std::optional<std::size_t> bad_byte;  // offset of the bytes the reader refused
};

FirstRead ReadFirst(std::string_view text, const ReadOptions& options, std::size_t file_size) {
  TreeBuilder builder(text, options, file_size);
  for (;;) {
    auto document = builder.NextDocument();
    if (!document) return FirstRead{Fail(document.error()), false, builder.BadByte()};
    if (!*document) return FirstRead{FirstDocument{}, false, std::nullopt};
    if (builder.DocumentIsBlank()) continue;
    FirstDocument first{std::move(**document), builder.MoreContent()};
    return FirstRead{std::move(first), builder.EndedByMarker(), std::nullopt};
  }
}

}  // namespace

Result<std::vector<StreamDocument>> ReadAllDocuments(std::string_view text,
                                                     const ReadOptions& options) {
  TreeBuilder builder(text, options, text.size());
  std::vector<StreamDocument> documents;
  for (int number = 1;; ++number) {
    auto document = builder.NextDocument();
    if (!document) return Fail(document.error());
    if (!*document) return documents;
    if (!builder.DocumentIsBlank()) documents.push_back({std::move(**document), number});
  }
}

Result<FirstDocument> ReadFirstDocument(std::string_view text, const ReadOptions& options) {
  FirstRead read = ReadFirst(text, options, text.size());
  if (read.document || !read.bad_byte || *read.bad_byte >= text.size())
    return std::move(read.document);
  // libyaml checks the encoding of a whole input buffer before it parses any of it, so bytes it
  // refuses in a later document fail the first one as well. The text before them tells: when the
  // first document is closed by a marker there, the refused bytes lie beyond it.
  FirstRead before = ReadFirst(text.substr(0, *read.bad_byte), options, text.size());
  if (!before.document || !before.document->root || !before.ended_by_marker)
    return std::move(read.document);
  before.document->more = true;
  return std::move(before.document);
}

}  // namespace platform::yaml
