/*
 * Cuts an array of an indexed answer into runs by byte offset, keeping the first element of each,
 * so that a run is a range between two starts.
 */
#include "platform/json/runs.h"

namespace platform::json {

std::vector<Answer::Value> RunStarts(const Answer::Value& array) {
  std::vector<Answer::Value> starts;
  for (const Answer::Value item : array.children()) {
    if (item.extent() > kLargestSharedElement) return {};
    // Elements at 0, 100, 200 and 300 KiB start runs at 0 and 300.
    if (starts.empty() || item.offset() - starts.back().offset() >= kRunBytes) {
      starts.push_back(item);
    }
  }
  return starts;
}

Answer::Value::Range RunElements(const Answer::Value& array,
                                 const std::vector<Answer::Value>& starts, std::size_t run) {
  return Answer::Value::Range{Answer::Value::Iterator(starts[run]),
                              run + 1 < starts.size() ? Answer::Value::Iterator(starts[run + 1])
                                                      : array.children().end()};
}

}  // namespace platform::json
