#include "platform/sys/threads.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace platform::sys {
namespace {

std::optional<long long> Number(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::size_t> QuotaCores(std::string_view quota, std::string_view period) {
  const std::optional<long long> runtime = Number(Trimmed(quota));
  const std::optional<long long> length = Number(Trimmed(period));
  // "max" (or -1 in the older files): no quota.
  if (!runtime || !length || *runtime <= 0 || *length <= 0) return std::nullopt;
  return static_cast<std::size_t>((*runtime + *length - 1) / *length);
}

std::size_t HelperThreads() { return std::min(UsableCores() - 1, kMaxHelpers); }

std::optional<std::jthread> StartThread(ThreadWork work) {
  try {
    return std::jthread(std::move(work));
  } catch (const std::system_error&) {
    // EAGAIN: a limit on the processes of this user, or no memory for another stack.
    return std::nullopt;
  }
}

}  // namespace platform::sys
