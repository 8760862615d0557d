// The JSONPath forms of get and list (-o jsonpath=TEMPLATE, -o jsonpath-file=PATH): the template
// is read and parsed before anything is sent, then applied to the answer, which is read keeping
// only the parts the template reads.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/json/answer.h"
#include "platform/json/jsonpath.h"

namespace secret {

struct TemplateForm {
  std::string text;  // the template as given, for messages
  platform::json::JSONPath path;
};

// The template of `-o jsonpath=VALUE`, or of the file VALUE names for `-o jsonpath-file=VALUE`.
// Fails, in the words scripts of the language know, on an empty template ("template format
// specified but no template given") and on one that does not parse ("error parsing jsonpath
// TEMPLATE, REASON").
platform::Result<TemplateForm> LoadTemplate(std::string_view value, bool from_file);

// The text the template prints for the answer, whole; or "error executing jsonpath "TEMPLATE":
// REASON", where the reason shows no value of the answer.
platform::Result<std::string> ApplyTemplate(const TemplateForm& form,
                                            const platform::json::Answer& answer);

}  // namespace secret
