// Manual pages (section 1, roff with the man macros) from the Markdown command pages that
// `generate-docs` writes, one page per command, named by the command path with blanks as "-"
// ("qel secret policy create" -> qel-secret-policy-create.1):
//
//   auto page = man_pages::ParseMarkdownPage(markdown);
//   if (page) write(man_pages::ManPageName(*page), man_pages::RenderManPage(*page, header));
#pragma once

#include <string>
#include <vector>

#include "platform/errors/errors.h"

namespace man_pages {

// One command's Markdown page, by its sections.
struct CommandPage {
  std::string path;                   // "qel secret policy create"
  std::string summary;                // the short help
  std::string synopsis;               // the long help, when the command has one
  std::string use_line;               // "qel secret policy create [flags]"; empty when not runnable
  std::string examples;               // as written, several lines
  std::string options;                // the flag listing, as the framework lays it out
  std::string inherited;              // the listing of flags inherited from parent commands
  std::vector<std::string> see_also;  // command paths: the parent, then the children
};

// What every page's title line names besides the command.
struct PageHeader {
  std::string date;    // YYYY-MM-DD
  std::string source;  // "secret v1.4.0"
  std::string manual;  // "QEL CLI"
};

// Reads the layout platform::cli::GenMarkdown writes; a page without its "## " title is an error
// naming the first line.
platform::Result<CommandPage> ParseMarkdownPage(const std::string& markdown);

// "qel-secret-policy-create.1"
std::string ManPageName(const CommandPage& page);

// The page: NAME, SYNOPSIS, DESCRIPTION, OPTIONS, OPTIONS INHERITED FROM PARENT COMMANDS, EXAMPLES
// and SEE ALSO, each only when it has content; listings and examples are kept as laid out.
std::string RenderManPage(const CommandPage& page, const PageHeader& header);

// Text as roff reads it literally: backslashes, hyphens as minus signs, and a line that would
// begin with a control character is guarded.
std::string RoffEscape(const std::string& text);

}  // namespace man_pages
