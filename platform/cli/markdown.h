// Markdown reference pages for a command tree.
#pragma once

#include <functional>
#include <string>

#include "platform/cli/command.h"
#include "platform/errors/errors.h"

namespace platform::cli {

// Given a file's path, the text written before its page.
using FilePrepender = std::function<std::string(const std::string& path)>;
// Given a link target (a file name such as "qel_secret.md"), the link written.
using LinkHandler = std::function<std::string(const std::string& target)>;

// The page of one command. It first gives the command the help flag, and the help command when it
// has subcommands. Sections: "## <path>", short help, "### Synopsis" (long help), the use line in
// a fence (runnable only), "### Examples", "### Options", "### Options inherited from parent
// commands", "### SEE ALSO" (parent, then documented children by name), and the auto-generated
// tag line unless the command or an ancestor disables it.
std::string GenMarkdown(Command& command, const LinkHandler& link_handler);

// Writes one page per documented command into `directory` (which must exist): first, in the
// framework's order, each child that is available and not an additional help topic, recursively;
// then the command itself. File name: the command path with blanks replaced by "_", plus ".md";
// an existing file is overwritten. New files are readable and writable by the owner only.
Result<void> GenMarkdownTree(Command& command, const std::string& directory,
                             const FilePrepender& prepender, const LinkHandler& link_handler);

}  // namespace platform::cli
