#include "cmd/plugin/secret/common/confirm.h"

#include <cstdio>
#include <string>

#include "platform/sys/standard_output.h"
#include "platform/text/text.h"

namespace secret {
namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

platform::Result<std::string> ScanWord(std::istream& in) {
  int c = in.get();
  while (c != EOF && IsBlank(c)) c = in.get();
  if (c == EOF) return platform::Fail("EOF");
  // Pressing Enter alone takes the default the prompt shows, [y/N]: no.
  if (c == '\n') return std::string();
  std::string word;
  while (c != EOF && c != '\n' && !IsBlank(c)) {
    word += static_cast<char>(c);
    c = in.get();
  }
  // The rest of the line may hold blanks only.
  while (c != EOF && c != '\n') {
    if (!IsBlank(c)) return platform::Fail("expected newline");
    c = in.get();
  }
  return word;
}

platform::Result<bool> Confirm(std::string_view prompt, std::istream& in) {
  // An unseen question has no answer: the command ends on the write failure, which the program
  // reports as it ends.
  if (auto shown = platform::sys::WriteStandardOutput(prompt); !shown)
    return platform::Fail(platform::Error::Reported(shown.error().text()));
  auto word = ScanWord(in);
  if (!word) return platform::Fail(word.error());
  // "yes" means yes too: declining it silently would leave a user believing the object is gone.
  std::string answer = platform::text::ToLower(*word);
  return answer == "y" || answer == "yes";
}

}  // namespace secret
