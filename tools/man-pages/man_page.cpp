/*
 * Turns a Markdown command page into a roff manual page in two passes that share only the
 * `CommandPage` record. The parser walks the lines with one index, which the fence reader also
 * advances, and files each stretch of text under the heading last seen. The renderer then emits
 * the sections in its own fixed order, whatever order the Markdown had, and leaves out the
 * optional ones that are empty. Page text goes through `RoffEscape` before it reaches the output,
 * except the title's date, so the parsed fields must stay unescaped.
 */
#include "tools/man-pages/man_page.h"

#include <fmt/format.h>

#include <sstream>

namespace man_pages {
namespace {

// `getline` drops the newline and adds no empty last line, so "a\n\nb\n" gives "a", "", "b", and
// an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n");
  // A blank text ends here; going on would call `substr` with `npos`, which throws.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

std::string DashedPath(const std::string& path) {
  std::string name = path;
  for (char& c : name)
    if (c == ' ') c = '-';
  return name;
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A title line's argument in double quotes, which roff reads with a doubled quote inside. The
// date stays as written, for the reader that parses it.
std::string Quoted(const std::string& text, bool escape = true) {
  std::string out = "\"";
  for (char c : escape ? RoffEscape(text) : text)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Paragraphs of filled text: blank lines between them.
std::string Paragraphs(const std::string& text) {
  std::string out;
  // Starts true so that no `.PP` comes before the first paragraph. Several blank lines in a row
  // only clear the flag again, so they still yield one `.PP`.
  bool paragraph_open = true;
  for (const std::string& line : Lines(Trimmed(text))) {
    if (Trimmed(line).empty()) {
      paragraph_open = false;
      continue;
    }
    if (!paragraph_open) {
      out += ".PP\n";
      paragraph_open = true;
    }
    // Leading blanks would make roff break the line, hence the trim. Escaping line by line lets
    // the guard against control characters see each line's start.
    out += RoffEscape(Trimmed(line)) + "\n";
  }
  return out;
}

// Lines kept as they are, in a block without filling, right after a section heading; blank lines
// within stay as vertical space.
std::string Verbatim(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
  while (!lines.empty() && Trimmed(lines.front()).empty()) lines.erase(lines.begin());
  // `.nf` stops filling and `.RS 4` indents; the end undoes them in reverse order, so text after
  // the block is filled again.
  std::string out = ".nf\n.RS 4\n";
  for (const std::string& line : lines)
    out += line.empty() ? std::string(".sp\n") : RoffEscape(line) + "\n";
  return out + ".RE\n.fi\n";
}

// The fenced block that follows line `at`, and the line after it.
std::string Fenced(const std::vector<std::string>& lines, std::size_t& at) {
  while (at < lines.size() && lines[at] != "```") ++at;
  std::string block;
  // The first `++at` steps over the opening fence, the one after the loop over the closing one.
  // Without a closing fence the block runs to the last line and `at` ends beyond the list, which
  // also ends the parser's loop.
  for (++at; at < lines.size() && lines[at] != "```"; ++at) block += lines[at] + "\n";
  ++at;
  return block;
}

}  // namespace

std::string RoffEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // `\&` prints nothing but keeps the dot or quote from being first on the line. Only the start of
  // `text` is checked, so callers with several lines pass them one at a time.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

platform::Result<CommandPage> ParseMarkdownPage(const std::string& markdown) {
  const std::vector<std::string> lines = Lines(markdown);
  if (lines.empty() || !lines[0].starts_with("## ")) {
    return platform::Fail(fmt::format("not a command page: it begins with \"{}\"",
                                      lines.empty() ? std::string() : lines[0]));
  }
  CommandPage page;
  page.path = lines[0].substr(3);
  std::size_t at = 1;
  std::string section;
  std::string text;
  // Text gathered before any heading is the summary, and text under "Synopsis" is the long help.
  // For other sections nothing is stored, and the buffer is cleared either way.
  auto close_text = [&] {
    if (section.empty()) page.summary = Trimmed(text);
    else if (section == "Synopsis") page.synopsis = Trimmed(text);
    text.clear();
  };
  while (at < lines.size()) {
    const std::string& line = lines[at];
    if (line.starts_with("### ")) {
      close_text();
      section = line.substr(4);
      ++at;
      // `Fenced` moves `at` past the block, so the loop goes on after it; prose left in these
      // sections is skipped.
      if (section == "Options") page.options = Fenced(lines, at);
      if (section == "Options inherited from parent commands") page.inherited = Fenced(lines, at);
      if (section == "Examples") page.examples = Fenced(lines, at);
      continue;
    }
    if (line == "```" && (section.empty() || section == "Synopsis")) {
      close_text();
      page.use_line = Trimmed(Fenced(lines, at));
      // No heading has this name. It stops the gathering of text and keeps a later fence from
      // replacing the use line until the next "### ".
      section = "use";
      continue;
    }
    if (section == "SEE ALSO" && line.starts_with("* [")) {
      const auto end = line.find(']');
      // The name starts after the three characters of "* [": in "* [qel secret policy](...", `end`
      // is 20, so 17 characters are taken.
      if (end != std::string::npos) page.see_also.push_back(line.substr(3, end - 3));
    } else if (section.empty() || section == "Synopsis") {
      text += line + "\n";
    }
    ++at;
  }
  close_text();
  return page;
}

std::string ManPageName(const CommandPage& page) { return DashedPath(page.path) + ".1"; }

std::string RenderManPage(const CommandPage& page, const PageHeader& header) {
  // Upper-casing has to come before the escaping in `Quoted`, or the escape `\e` would become
  // `\E`.
  std::string out =
      fmt::format(".TH {} 1 {} {} {}\n", Quoted(Upper(DashedPath(page.path))),
                  Quoted(header.date, false), Quoted(header.source), Quoted(header.manual));
  out +=
      ".SH NAME\n" + RoffEscape(DashedPath(page.path)) + " \\- " + RoffEscape(page.summary) + "\n";
  if (!page.use_line.empty()) out += ".SH SYNOPSIS\n" + Verbatim(page.use_line);
  // A command without long help gets its summary here, so the section is present in either case.
  out += ".SH DESCRIPTION\n" + Paragraphs(page.synopsis.empty() ? page.summary : page.synopsis);
  if (!Trimmed(page.options).empty()) out += ".SH OPTIONS\n" + Verbatim(page.options);
  if (!Trimmed(page.inherited).empty())
    out += ".SH OPTIONS INHERITED FROM PARENT COMMANDS\n" + Verbatim(page.inherited);
  if (!Trimmed(page.examples).empty()) out += ".SH EXAMPLES\n" + Verbatim(page.examples);
  if (!page.see_also.empty()) {
    out += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < page.see_also.size(); ++i) {
      // A comma follows each reference but the last.
      out += fmt::format(".BR {} (1){}\n", RoffEscape(DashedPath(page.see_also[i])),
                         i + 1 < page.see_also.size() ? " ," : "");
    }
  }
  return out;
}

}  // namespace man_pages
