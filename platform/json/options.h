// How JSON is read and written: the options of the parsers and writers, without the tree library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/json/piece_sink.h"

namespace platform::json {

// Deepest nesting of arrays and objects that is written (and that the parsers accept by default).
inline constexpr std::size_t kMaxDepth = 512;

// Arrays of an indexed answer from this size on are written by helper threads, in runs of
// elements (platform/json/runs.h); WriteOptions::helpers_from, and the YAML emitter's.
inline constexpr std::size_t kHelpersFrom = std::size_t{32} << 20;

struct WriteOptions {
  // false: no blanks at all. true: two blanks per level, `"key": value`, one member or element a
  // line, `{}` and `[]` for empty ones. Never a final line break.
  bool indent = false;
  // With indent, an indexed answer's array of at least this many bytes has its elements written
  // by helper threads, a run at a time, and handed on in order: the same text. 0: never.
  std::size_t helpers_from = kHelpersFrom;
};

struct ParseOptions {
  // Deepest nesting of arrays and objects accepted; the writers and emitters recurse, so nothing
  // deeper may reach them.
  std::size_t max_depth = kMaxDepth;
  // When not empty, only these parts of the answer are kept in the tree; everything else is read
  // and checked as usual but dropped at once, so a caller that needs a few members of a large
  // answer does not hold all of it. A path names object members by key and array elements by
  // "*"; the value at the end of a path is kept whole, as are the containers on the way to it
  // (with only the members on some path). At most 64 paths.
  std::vector<std::vector<std::string>> keep = {};
};

}  // namespace platform::json
