// The delete confirmation: a prompt on standard output and one word read from standard input.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace secret {

// Reads one word as a line-oriented scanner does: blanks (a CR among them) before it are skipped,
// it ends at a blank or at the end of the line, and only blanks may follow it on the line. An empty
// line, or one of blanks only, gives the empty word. Errors (their texts are shown as they are):
// "EOF" at the end of input before a word or a line break, "expected newline" for a second word.
platform::Result<std::string> ScanWord(std::istream& in);

// Prints the prompt (no line break) straight to standard output and reads the answer from
// standard input. True for "y" and "yes" in any case, false for any other word and for an empty
// answer (the prompt's default is No). A prompt that cannot be written is a failure already
// reported (the program tells of the failed write as it ends).
platform::Result<bool> Confirm(std::string_view prompt, std::istream& in);

}  // namespace secret
