#include "platform/text/unified_diff.h"

#include <dtl/dtl.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace platform::text {
namespace {

struct Line {
  std::string_view text;
  bool final_break = true;  // false only for a last line without LF

  bool operator==(const Line& other) const {
    return text == other.text && final_break == other.final_break;
  }
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back({text, false});
      break;
    }
    lines.push_back({text.substr(0, end), true});
    text.remove_prefix(end + 1);
  }
  return lines;
}

enum class Op { Same, Removed, Added };
struct Edit {
  Op op;
  Line line;
};

// Lines that differ, past the common start and end, beyond which the shortest edit script is not
// looked for: its cost grows with the product of the two counts, and a diff must not take minutes.
// Past it, all the old lines of that part are removed and all the new ones added: still a true
// diff, only not the shortest.
constexpr std::size_t kMaxDifferingLines = 20'000;

// The edit script, each change's removed lines before its added ones.
std::vector<Edit> EditScript(const std::vector<Line>& before, const std::vector<Line>& after) {
  // The common start and end are matched at once; the search runs on what lies between.
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const std::vector<Line> old_part(before.begin() + static_cast<long>(head),
                                   before.end() - static_cast<long>(tail));
  const std::vector<Line> new_part(after.begin() + static_cast<long>(head),
                                   after.end() - static_cast<long>(tail));

  std::vector<Edit> edits, added;
  for (std::size_t i = 0; i < head; ++i) edits.push_back({Op::Same, before[i]});
  if (old_part.size() + new_part.size() > kMaxDifferingLines) {
    for (const Line& line : old_part) edits.push_back({Op::Removed, line});
    for (const Line& line : new_part) edits.push_back({Op::Added, line});
  } else if (!old_part.empty() || !new_part.empty()) {
    dtl::Diff<Line, std::vector<Line>> diff(old_part, new_part);
    diff.compose();
    for (const auto& [line, info] : diff.getSes().getSequence()) {
      if (info.type == dtl::SES_COMMON) {
        edits.insert(edits.end(), added.begin(), added.end());
        added.clear();
        edits.push_back({Op::Same, line});
      } else if (info.type == dtl::SES_DELETE) {
        edits.push_back({Op::Removed, line});
      } else {
        added.push_back({Op::Added, line});
      }
    }
    edits.insert(edits.end(), added.begin(), added.end());
  }
  for (std::size_t i = before.size() - tail; i < before.size(); ++i)
    edits.push_back({Op::Same, before[i]});
  return edits;
}

// "3,7", "3" for one line, "2,0" for none (the line before).
std::string Range(std::size_t first, std::size_t count) {
  if (count == 1) return std::to_string(first + 1);
  return fmt::format("{},{}", count == 0 ? first : first + 1, count);
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, int context) {
  const std::size_t around = static_cast<std::size_t>(std::max(context, 0));
  const std::vector<Edit> edits = EditScript(SplitLines(before), SplitLines(after));
  std::string out;
  std::size_t next = 0;                    // first edit not yet looked at
  std::size_t old_line = 0, new_line = 0;  // lines before `next` on each side
  while (true) {
    auto change = std::find_if(edits.begin() + static_cast<long>(next), edits.end(),
                               [](const Edit& edit) { return edit.op != Op::Same; });
    if (change == edits.end()) break;
    const std::size_t first_change = static_cast<std::size_t>(change - edits.begin());
    const std::size_t start = first_change - std::min(around, first_change - next);
    // Only unchanged lines lie between the last hunk and this one.
    old_line += start - next;
    new_line += start - next;
    // The hunk runs until more than 2 * context unchanged lines follow a change.
    std::size_t end = first_change;
    std::size_t same_run = 0;
    for (std::size_t i = first_change; i < edits.size(); ++i) {
      if (edits[i].op == Op::Same) {
        if (++same_run > 2 * around) break;
      } else {
        same_run = 0;
        end = i + 1;
      }
    }
    end = std::min(edits.size(), end + around);
    std::size_t old_count = 0, new_count = 0;
    std::string body;
    for (std::size_t i = start; i < end; ++i) {
      const Edit& edit = edits[i];
      const char mark = edit.op == Op::Same ? ' ' : edit.op == Op::Removed ? '-' : '+';
      if (edit.op != Op::Added) ++old_count;
      if (edit.op != Op::Removed) ++new_count;
      body += mark;
      body += edit.line.text;
      body += edit.line.final_break ? "\n" : "\n\\ No newline at end of file\n";
    }
    out += fmt::format("@@ -{} +{} @@\n", Range(old_line, old_count), Range(new_line, new_count));
    out += body;
    old_line += old_count;
    new_line += new_count;
    next = end;
  }
  return out;
}

}  // namespace platform::text
