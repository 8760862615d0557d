// JSONPath templates, the `-o jsonpath=...` language that scripts of API servers already use: the
// same grammar, the same values printed the same way, the same error texts, so that a script
// written for that language prints the same from an answer here.
//
//   auto path = JSONPath::Parse("{range .items[*]}{.metadata.name}{\"\\n\"}{end}");
//   if (!path) ...;                       // path.error(): why it does not parse
//   AnswerReader reader({.keep = path->paths()}, max_bytes);   // only what the template reads
//   ... auto answer = reader.Finish();
//   auto text = path->Execute(*answer);   // the whole text, or why it cannot be applied
//
// Text outside braces is printed as it is; inside them: `.key`, `['key']`, `.a\.b` (a key with a
// dot), `$` and `@` (the current value), `[i]` (negative from the end), `[a:b:step]`, `[*]` and
// `.*`, `..key` (at any depth), `[0,2]` and `['a','b']`, `[?(@.a == "x")]` with == != < > <= >=
// or only `[?(@.a)]`, `{range EXPR}...{end}`, quoted text (`{"\n"}`), numbers, true and false.
// Several values of one action are printed with one blank between them; text as it is, numbers
// as they are written (an integer by its exact digits), null as null, arrays and objects as
// compact JSON with their keys in order. A missing key prints nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/json/answer.h"

namespace platform::json {

namespace jsonpath {
struct Node;
}

class JSONPath {
 public:
  // Fails with the reason the template does not parse, in the language's own words
  // (`unterminated array`, `unclosed action`, `invalid array index x`, ...).
  static Result<JSONPath> Parse(std::string_view text);

  // The parts of an answer the template reads, as ParseOptions::keep names them: an answer read
  // with them keeps only those parts and prints the same. Empty when the template may read
  // anything (a recursive descent, `$` alone, more paths than a reader keeps, ...).
  const std::vector<std::vector<std::string>>& paths() const { return paths_; }

  // The text the template prints for the answer, made whole before it is handed back; or why it
  // cannot be applied (`array index out of bounds: index 5, length 2`, `object at .spec is not
  // array or slice`, `not in range, nothing to end`, ...). A reason names kinds and paths of the
  // template, never a value of the answer.
  Result<std::string> Execute(const Answer& answer) const;

 private:
  std::shared_ptr<const jsonpath::Node> root_;
  std::vector<std::vector<std::string>> paths_;
};

}  // namespace platform::json
