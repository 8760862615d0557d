// Unified diffs of two texts, line by line.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The hunks of a unified diff from `before` to `after`, without the "---"/"+++" lines; empty when
// the texts are equal. Lines end at LF; a last line without one is marked "\ No newline at end of
// file". Each hunk has `context` unchanged lines around its changes, changes closer than twice
// that share a hunk, and its head counts lines as `diff -U` does ("@@ -3,7 +3,8 @@", "@@ -0,0
// +1,4 @@" for a text that was empty, a count of 1 left out). Within a change, removed lines come
// before added ones. The shortest edit script comes from dtl; where more than 20,000 lines differ
// (past the lines both texts begin and end with), that part is all removed and added instead, so
// that no pair of texts takes long.
std::string UnifiedDiff(std::string_view before, std::string_view after, int context = 3);

}  // namespace platform::text
