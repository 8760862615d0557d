/*
 * Renders commands as Markdown pages and writes the pages of a whole tree into one flat directory.
 * GenMarkdownTree handles the children first, then derives the command's file name from its path,
 * renders the page with GenMarkdown and writes it. Links between pages are built by the same
 * FileName function, so they match the names of the files written. Rendering may add the default
 * help command and flag to the command, which is why it is not taken as const.
 */
#include "platform/cli/markdown.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/text/text.h"

namespace platform::cli {
namespace {

// Decides both which children get a page and which are linked under SEE ALSO, so the two must keep
// using the same test.
bool Documented(const Command& command) {
  return command.IsAvailableCommand() && !command.IsAdditionalHelpTopicCommand();
}

// "qel app list" becomes "qel_app_list.md". An empty path gives ".md", which GenMarkdownTree
// refuses.
std::string FileName(std::string_view command_path) {
  std::string name(command_path);
  for (char& c : name)
    if (c == ' ') c = '_';
  return name + ".md";
}

bool AutoGenTagDisabled(const Command& command) {
  for (const Command* c = &command; c; c = c->Parent())
    if (c->disable_auto_gen_tag) return true;
  return false;
}

// "2-Jan-2006" (UTC): the day without padding.
std::string Today() {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::year_month_day date{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  // Months count from 1 and the table from 0, hence the - 1. Printing the day as a number leaves
  // out any leading zero.
  return fmt::format("{}-{}-{}", static_cast<unsigned>(date.day()),
                     kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()));
}

std::string FencedFlags(std::string_view title, const FlagSet& flags) {
  // With no visible flag the whole section is left out, heading included.
  if (!flags.HasAvailableFlags()) return {};
  return fmt::format("### {}\n\n```\n{}```\n\n", title, flags.FlagUsages());
}

}  // namespace

std::string GenMarkdown(Command& command, const LinkHandler& link_handler) {
  // Both calls must come before the flag sections are built, or --help would be missing from the
  // options.
  command.InitDefaultHelpCmd();
  command.InitDefaultHelpFlag();
  auto link = [&](const std::string& target) {
    return link_handler ? link_handler(target) : target;
  };

  const std::string name = command.CommandPath();
  std::string out = "## " + name + "\n\n" + command.short_help + "\n\n";
  if (!command.long_help.empty()) out += "### Synopsis\n\n" + command.long_help + "\n\n";
  if (command.Runnable()) out += "```\n" + command.UseLine() + "\n```\n\n";
  if (command.HasExample()) out += "### Examples\n\n```\n" + command.example + "\n```\n\n";
  out += FencedFlags("Options", command.LocalFlags());
  out += FencedFlags("Options inherited from parent commands", command.InheritedFlags());

  // Collected first, so that the heading is written only when there is something to link to.
  std::string see_also;
  if (const Command* parent = command.Parent()) {
    const std::string parent_path = parent->CommandPath();
    see_also += fmt::format("* [{}]({})\t - {}\n", parent_path, link(FileName(parent_path)),
                            parent->short_help);
  }
  for (const auto& child : command.Children()) {
    if (!Documented(*child)) continue;
    const std::string child_path = name + " " + child->Name();
    see_also += fmt::format("* [{}]({})\t - {}\n", child_path, link(FileName(child_path)),
                            child->short_help);
  }
  if (!see_also.empty()) out += "### SEE ALSO\n\n" + see_also + "\n";

  if (!AutoGenTagDisabled(command)) out += "###### Auto generated on " + Today() + "\n";
  return out;
}

Result<void> GenMarkdownTree(Command& command, const std::string& directory,
                             const FilePrepender& prepender, const LinkHandler& link_handler) {
  // An undocumented child is skipped together with everything below it. The first failure ends the
  // walk, and pages already written stay in place.
  for (const auto& child : command.Children()) {
    if (!Documented(*child)) continue;
    if (auto written = GenMarkdownTree(*child, directory, prepender, link_handler); !written)
      return written;
  }

  // The set of refused characters below is given its length, 3, because it ends in a NUL; without
  // the length the view would stop before it.
  const std::string file_name = FileName(command.CommandPath());
  // A command path is a file name, never a path of its own.
  if (file_name == ".md" ||
      file_name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return Fail(fmt::format("command path {} cannot be used as a file name",
                            text::Quote(command.CommandPath())));
  }
  const std::string path = (std::filesystem::path(directory) / file_name).string();
  const std::string page =
      (prepender ? prepender(path) : std::string()) + GenMarkdown(command, link_handler);

  std::error_code ignored;
  // Must be asked before the file is opened, since opening creates it. A file that was already
  // there keeps its permissions.
  const bool existed = std::filesystem::exists(path, ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return Wrap(fmt::format("open {}", path), errors::FromErrno(errno));
  if (!existed) {
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
  }
  file << page;
  // Closing flushes what is still buffered, so a late write error shows up in the check that
  // follows.
  file.close();
  if (!file) return Fail(fmt::format("write {}: the file could not be written", path));
  return {};
}

}  // namespace platform::cli
