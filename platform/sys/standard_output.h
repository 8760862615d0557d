// Standard output as one sink: every part of the program writes its output through here, and the
// first failed write is kept, so that a command whose output was lost ends as a failure instead of
// reading as a success.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::sys {

// Writes the bytes and flushes them at once, so that lines on standard output and standard error
// keep their order. After a failure nothing more is written: this write and every later one fail
// with the first failure's reason ("No space left on device", "Broken pipe" on Windows).
Result<void> WriteStandardOutput(std::string_view bytes);

// The first failure so far, as "cannot write to standard output: REASON"; nullopt while every
// write has gone through.
std::optional<Error> StandardOutputFailure();

// An unbuffered stream over WriteStandardOutput, for code that prints to a std::ostream.
std::ostream& StandardOutputStream();

// Opens each of the descriptors 0, 1 and 2 that is closed on the null device, so that no file,
// lock or socket opened later takes its place (output meant for the user would go into it). A
// closed standard output counts as a failed write from the start: "Bad file descriptor".
void OpenClosedStandardDescriptors();

}  // namespace platform::sys
