// Applying a parsed JSONPath template to an answer (internal to platform/json: jsonpath.h is the
// interface).
#pragma once

#include <string>

#include "platform/errors/errors.h"
#include "platform/json/answer.h"
#include "platform/json/jsonpath_syntax.h"

namespace platform::json::jsonpath {

// The text the template prints for `root`, or why it cannot be applied. The whole text is made
// before it is handed back, so a failure leaves nothing printed. A reason names kinds of value
// and paths of the template, never a value of the answer.
Result<std::string> Evaluate(const Node& root, const Answer::Value& data);

}  // namespace platform::json::jsonpath
