// YAML reading: text to a node tree with positions. Only one document is built; aliases are
// expanded (under a budget) so callers never see anchors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::yaml {

enum class NodeKind { Scalar, Sequence, Mapping };
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Node {
  NodeKind kind = NodeKind::Scalar;
  // Explicit tag in long form ("tag:yaml.org,2002:str"), empty when the node has none.
  std::string tag;
  // Scalar text, as the document gives it after unescaping and folding.
  std::string value;
  ScalarStyle style = ScalarStyle::Plain;
  std::vector<Node> items;                     // sequence elements
  std::vector<std::pair<Node, Node>> entries;  // mapping entries, in document order
  int line = 0;                                // 1-based position in the document
  int column = 0;

  // Declared here and defaulted in reader.cpp, where Node is complete: the implicit ones would
  // make std::pair<Node, Node> complete itself while Node is not, which clang rejects.
  Node() = default;
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();

  bool IsScalar() const { return kind == NodeKind::Scalar; }
  bool IsSequence() const { return kind == NodeKind::Sequence; }
  bool IsMapping() const { return kind == NodeKind::Mapping; }
  // A scalar that resolves to null (plain empty, "~", "null" ... or tagged !!null).
  bool IsNull() const;
  // The value of the first mapping entry whose key is a scalar with exactly this text.
  const Node* Find(std::string_view key) const;
  // "mapping", "sequence", "null", "string", "int", ... for error messages.
  std::string ShapeName() const;
};

struct ReadOptions {
  // Deepest nesting of collections accepted.
  std::size_t max_depth = 200;
  // Most nodes the document may produce once aliases are expanded.
  std::size_t max_nodes = 250'000;
  // Most bytes of scalar text and tags the document may produce once aliases are expanded: the
  // larger of `min_bytes` and `max_expansion` times the size of the text, so a small file cannot
  // grow into a large tree however its aliases nest.
  std::size_t min_bytes = 16u << 20;
  std::size_t max_expansion = 10;
};

// Parses the first document of the text. An empty stream (or one with only comments) gives a
// plain empty scalar, which reads as null. Past the budgets it fails with "yaml: document expands
// to more than N nodes (too many aliases?)" or "... more than N bytes (too many aliases?)".
Result<Node> Read(std::string_view text, const ReadOptions& options = {});

struct FirstDocument {
  // The first document with content; nullopt when the stream holds none (it is empty, or holds
  // only blanks, comments and documents as empty as a lone "---").
  std::optional<Node> root;
  // Whether anything but such empty documents follows it. Later documents are only looked into
  // as far as their first token: never built, so neither their aliases nor their nesting cost
  // anything, and text there that does not parse counts as something rather than failing.
  bool more = false;
};

// Reads the first document with content, under the same budgets and with the same errors as Read.
Result<FirstDocument> ReadFirstDocument(std::string_view text, const ReadOptions& options = {});

struct StreamDocument {
  Node root;
  int number = 0;  // 1-based place in the stream, empty documents counted
};

// Reads every document with content, in order, under one set of budgets for the whole text (so a
// stream of many documents cannot grow past what one could), with the errors of Read. Documents
// as empty as a lone "---" are left out; an alias refers to an anchor of its own document only.
Result<std::vector<StreamDocument>> ReadAllDocuments(std::string_view text,
                                                     const ReadOptions& options = {});

}  // namespace platform::yaml
