/*
 * Turns the raw flag strings of a changing command into a ChangeOptions, then uses that value to
 * print one document in place of sending it. ReadChangeOptions has to run first, since it rejects
 * bad flag combinations and PrintPreview does not check them again. In its result, a form other
 * than Message implies a dry run.
 */
#include "cmd/plugin/secret/common/change_options.h"

#include <fmt/format.h>

#include "cmd/plugin/secret/common/logged_failure.h"
#include "platform/json/parse.h"
#include "platform/text/text.h"
#include "platform/yaml/emitter.h"
#include "pluginruntime/log/log.h"

namespace secret {

namespace log = pluginruntime::log;
using platform::Result;

Result<ChangeOptions> ReadChangeOptions(std::string_view verb, const std::string& dry_run,
                                        const std::optional<std::string>& output) {
  ChangeOptions options;
  // Tested ahead of the general check below, which would otherwise report server as an unknown
  // value.
  if (dry_run == "server") {
    return LogAndFail(
        "--dry-run=server is not supported: the secret store service has no dry run; use "
        "--dry-run=client");
  }
  if (dry_run != kDryRunNone && dry_run != kDryRunClient) {
    return LogAndFail(fmt::format("unknown dry run {}; --dry-run takes client or none",
                                  platform::text::Quote(dry_run)));
  }
  options.dry_run = dry_run == kDryRunClient;
  if (!output) return options;
  // Comes before the word is looked at, so even an empty -o fails without a dry run. With one, an
  // empty -o matches no branch below and keeps the Message form.
  if (!options.dry_run) return LogAndFail("-o needs --dry-run on create, update and apply");
  const std::string word = platform::text::ToLower(*output);
  if (word == "json") {
    options.form = PreviewForm::JSON;
  } else if (word == "yaml") {
    options.form = PreviewForm::YAML;
  } else if (!word.empty()) {
    return LogAndFail(fmt::format("unknown output format {}; {} prints json or yaml",
                                  platform::text::Quote(*output), verb));
  }
  return options;
}

Result<void> PrintPreview(const ObjectKind& kind, const ChangeOptions& options,
                          std::string_view would_be, const std::string& name,
                          const std::string& body, bool first) {
  switch (options.form) {
    case PreviewForm::Message:
      log::Outputf("{} '{}' would be {} (dry run).\n", kind.title,
                   platform::text::EscapeControls(name), would_be);
      return {};
    case PreviewForm::JSON: log::Outputf("{}\n", body); return {};
    case PreviewForm::YAML: break;
  }
  // The body is already JSON text, so the YAML is made by parsing it back. Printing waits until
  // both steps succeed, so a failure leaves no stray separator.
  auto value = platform::json::ParseAnswer(body);
  if (!value) return LogAndWrap("failed to encode output to YAML", value.error());
  auto text = platform::yaml::Emit(*value, kind.layout);
  if (!text) return LogAndWrap("failed to encode output to YAML", text.error());
  log::Outputf("{}{}", first ? "" : "---\n", *text);
  return {};
}

}  // namespace secret
