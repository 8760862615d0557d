// The delete confirmation: a prompt on standard output and one word read from standard input.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace secret {

// Reads one word as a line-oriented scanner does: blanks before it are skipped, it ends at a
// blank or at the end of the line, and only blanks may follow it on the line. Errors (their texts
// are shown as they are): "unexpected newline" for an empty line, "EOF" at the end of input before
// a word, "expected newline" for a second word.
platform::Result<std::string> ScanWord(std::istream& in);

// Prints the prompt (no line break) straight to standard output and reads the answer from
// standard input. True for "y" and "yes" in any case, false for any other word.
platform::Result<bool> Confirm(std::string_view prompt, std::istream& in);

}  // namespace secret
