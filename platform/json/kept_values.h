// What a reader of an answer hands on when it keeps only some paths (ParseOptions::keep) and no
// index: each kept value as it is read, in answer order.
#pragma once

#include <string_view>

#include "platform/json/answer.h"

namespace platform::json {

class KeptValues {
 public:
  virtual ~KeptValues() = default;
  // A kept array or object begins; its kept members or elements follow, then Close.
  virtual void Open(Answer::Kind kind) = 0;
  virtual void Close() = 0;
  // The key of a kept member, its escapes resolved; the member's value follows.
  virtual void Key(std::string_view key) = 0;
  // A kept scalar: a string's text with its escapes resolved, else the value as written.
  virtual void Scalar(Answer::Kind kind, std::string_view text) = 0;
};

}  // namespace platform::json
