#include "platform/json/runs.h"

namespace platform::json {

std::vector<Answer::Value> RunStarts(const Answer::Value& array) {
  std::vector<Answer::Value> starts;
  for (const Answer::Value item : array.children()) {
    if (item.extent() > 4 * kRunBytes) return {};
    if (starts.empty() || item.offset() - starts.back().offset() >= kRunBytes) {
      starts.push_back(item);
    }
  }
  return starts;
}

}  // namespace platform::json
