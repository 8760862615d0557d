// Shell completion types shared by flags and commands.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cli {

class Command;

// Directives returned with completion candidates, as bit flags. The shell scripts read them from
// the ":<directive>" line that ends the output of `__complete`.
inline constexpr unsigned kDirectiveDefault = 0;
inline constexpr unsigned kDirectiveError = 1;          // completion failed: offer nothing
inline constexpr unsigned kDirectiveNoSpace = 2;        // no blank after the completed word
inline constexpr unsigned kDirectiveNoFileComp = 4;     // no file names when nothing is offered
inline constexpr unsigned kDirectiveFilterFileExt = 8;  // candidates are file extensions
inline constexpr unsigned kDirectiveFilterDirs = 16;    // complete directories (in a candidate's)
inline constexpr unsigned kDirectiveKeepOrder = 32;     // keep the candidates' order

// Candidates are "value" or "value\tdescription".
struct Completions {
  std::vector<std::string> candidates;
  unsigned directive = kDirectiveDefault;
};

// A dynamic candidate function: the command being completed, the positional arguments typed so
// far and the partial word.
using CompletionFunc =
    std::function<Completions(Command&, const std::vector<std::string>&, std::string_view)>;

// A candidate function that always offers `candidates` (filtered by the partial word).
CompletionFunc FixedCompletions(std::vector<std::string> candidates,
                                unsigned directive = kDirectiveNoFileComp);

// "ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp", as the debug line names directives.
std::string DirectiveText(unsigned directive);

}  // namespace platform::cli
