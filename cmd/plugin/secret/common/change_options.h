// --dry-run and -o of the commands that change objects (create, update, apply; delete takes
// --dry-run alone), and what a dry run prints in place of sending.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cmd/plugin/secret/common/kinds.h"
#include "platform/errors/errors.h"

namespace secret {

// --dry-run: a bare --dry-run means "client".
inline constexpr std::string_view kDryRunNone = "none";
inline constexpr std::string_view kDryRunClient = "client";

enum class PreviewForm { Message, JSON, YAML };

struct ChangeOptions {
  bool dry_run = false;
  PreviewForm form = PreviewForm::Message;  // what a dry run prints for each document
};

// Reads --dry-run ("none", "client") and -o (given: json or yaml in any case, an empty one is
// none; only with a dry run) of `verb`'s command. Errors, before anything else is done:
//   --dry-run=server is not supported: the secret store service has no dry run; use
//     --dry-run=client
//   unknown dry run "x"; --dry-run takes client or none
//   -o needs --dry-run on create, update and apply
//   unknown output format "x"; create prints json or yaml
platform::Result<ChangeOptions> ReadChangeOptions(std::string_view verb, const std::string& dry_run,
                                                  const std::optional<std::string>& output);

// What a dry run prints for one document instead of sending it: the change's line
// ("Policy 'team1-readers' would be created (dry run)." with `would_be` "created"), or the
// body as sent (JSON), or the same object in the kind's get layout (YAML; a document after the
// first begins with "---", so that what is printed reads back as the same documents).
platform::Result<void> PrintPreview(const ObjectKind& kind, const ChangeOptions& options,
                                    std::string_view would_be, const std::string& name,
                                    const std::string& body, bool first);

}  // namespace secret
