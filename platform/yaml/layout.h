// The two YAML layouts of the reading commands.
#pragma once

namespace platform::yaml {

// Wide: nested blocks at multiples of four columns, sequences indented under their key, no line
// folding. Compact: indent two, sequences in their key's column, long lines folded past column 80.
enum class Layout { Wide, Compact };

}  // namespace platform::yaml
