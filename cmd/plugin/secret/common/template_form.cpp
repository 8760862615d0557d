#include "cmd/plugin/secret/common/template_form.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/logged_failure.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

namespace secret {

namespace {

// A template file is a few lines; anything larger is not one.
constexpr std::uint64_t kMaxTemplateFileBytes = std::uint64_t{1} << 20;

}  // namespace

platform::Result<TemplateForm> LoadTemplate(std::string_view value, bool from_file) {
  if (value.empty()) return LogAndFail("template format specified but no template given");
  std::string text(value);
  if (from_file) {
    auto content = platform::sys::ReadFile(text, kMaxTemplateFileBytes);
    if (!content) {
      return LogAndFail(fmt::format("error reading jsonpath-file {}: {}",
                                    platform::text::EscapeControls(text), content.error().text()));
    }
    text = std::move(*content);
  }
  auto path = platform::json::JSONPath::Parse(text);
  // The template is the user's own; its controls are escaped so that the message stays one line.
  if (!path) {
    return LogAndFail(fmt::format("error parsing jsonpath {}, {}",
                                  platform::text::EscapeControls(text), path.error().text()));
  }
  return TemplateForm{.text = std::move(text), .path = std::move(*path)};
}

platform::Result<std::string> ApplyTemplate(const TemplateForm& form,
                                            const platform::json::Answer& answer) {
  auto printed = form.path.Execute(answer);
  if (!printed) {
    return LogAndFail(fmt::format("error executing jsonpath {}: {}",
                                  platform::text::Quote(form.text), printed.error().text()));
  }
  return printed;
}

}  // namespace secret
