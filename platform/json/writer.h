// JSON writing: the exact text forms the program prints and sends (escapes, number forms, key order).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"

namespace platform::json {

class Answer;

// Deepest nesting of arrays and objects that is written (and that ParseAnswer accepts by default).
inline constexpr std::size_t kMaxDepth = 512;

struct WriteOptions {
  // false: no blanks at all. true: two blanks per level, `"key": value`, one member or element a
  // line, `{}` and `[]` for empty ones. Never a final line break.
  bool indent = false;
};

// Keys of generic objects come out in byte order (the order nlohmann::json keeps them in).
// Exact integers (exact_integer.h) come out as their digits. NaN and infinities, other binary
// values and nesting deeper than kMaxDepth are errors.
Result<std::string> Write(const nlohmann::json& value, const WriteOptions& options = {});
// Keys in insertion order: records written in their field order.
Result<std::string> Write(const nlohmann::ordered_json& value, const WriteOptions& options = {});

// Receives printed text a piece at a time.
using PieceSink = std::function<void(std::string_view)>;
// Pieces are about this size (the last one may be smaller).
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Writes an indexed answer as Write writes the tree ParseAnswer makes of it (the same bytes),
// handing the text on in pieces as it is made: with indent, each piece but the last ends with a
// line break; without, the text comes whole. An indexed answer always has a JSON form.
void Write(const Answer& answer, const WriteOptions& options, const PieceSink& piece);

// Appends a number of an answer as the tree's number would be written: an integer beyond a
// double's exact range as its digits, anything else as AppendNumber writes its double.
void AppendLiteralNumber(std::string& out, std::string_view literal);

// Appends one JSON string: the usual escapes, `<` `>` `&` and U+2028/U+2029 as \u escapes, controls
// as \n \r \t or \u00xx, and each byte of invalid UTF-8 as \ufffd.
void AppendQuoted(std::string& out, std::string_view text);

// Appends a finite number in the shortest form that reads back: plain when 1e-6 <= |x| < 1e21 or
// x is zero, else exponent form (1e+21, 1e-7). The caller rejects NaN and infinities.
void AppendNumber(std::string& out, double value);

}  // namespace platform::json
