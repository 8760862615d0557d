// What plain scalar text would read back as: the emitter quotes text that a YAML 1.1 or 1.2 reader
// would take for something other than a string.
#pragma once

#include <string_view>

namespace platform::yaml::internal {

// True when the text, written plain, reads as null, a boolean (including yes/no/on/off/y/n), an
// integer (decimal, 0x, 0o, 0b, leading-zero octal, underscores), a float (including .inf, .nan and
// sexagesimal 1:20), a timestamp or the merge key.
bool PlainReadsAsOtherType(std::string_view text);

}  // namespace platform::yaml::internal
