// The syntax tree of a JSONPath template, and its parser (internal to platform/json: jsonpath.h
// is the interface).
//
// A template is text with actions in braces: `name: {.metadata.name}{"\n"}`. An action is a list
// of steps applied in turn to the values the step before it gave (a member, elements of an array,
// a filter, ...); text outside actions, and quoted text and numbers inside them, are printed as
// they are. `{range EXPR}` ... `{end}` repeats the actions between them for each value of EXPR.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::json::jsonpath {

// One bound of a slice `[first:last:step]`. `known`: given in the template; `derived`: the end
// of a single index `[i]`, which is i + 1.
struct Bound {
  std::int64_t value = 0;
  bool known = false;
  bool derived = false;
};

struct Node {
  enum class Type {
    List,        // steps, each applied to what the one before gave: `nodes`
    Text,        // literal text (outside actions, or quoted): `text`
    Field,       // a member of an object: `text` is its key
    Array,       // an index or slice: `bounds`
    Filter,      // `[?(LEFT OP RIGHT)]`: `nodes` holds LEFT and RIGHT, `text` OP ("exists": none)
    Int,         // a number in an action: `integer`
    Float,       // `real`
    Bool,        // `true` or `false` in an action: `boolean`
    Wildcard,    // `.*` or `[*]` on an object: every member's value
    Recursive,   // `..`: the value and everything below it
    Union,       // `[a,b]`: each list of `nodes` applied to the same values
    Identifier,  // `range`, `end`, or a word that names nothing: `text`
  };

  Type type = Type::List;
  std::string text;
  std::vector<Node> nodes;
  std::array<Bound, 3> bounds{};
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  // Where the node starts in its list's source, and that source (lists only): the text before a
  // step names the path in an error.
  std::size_t offset = 0;
  std::string source;
};

// The template as a list of nodes: text nodes, and one list for each action. Fails with the
// reason the template does not parse (`unterminated array`, `unclosed action`, ...).
Result<Node> ParseTemplate(std::string_view text);

}  // namespace platform::json::jsonpath
