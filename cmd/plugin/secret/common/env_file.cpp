#include "cmd/plugin/secret/common/env_file.h"

#include <fmt/format.h>

#include "platform/text/text.h"

namespace secret {

platform::Result<std::vector<EnvEntry>> ParseEnvFile(std::string_view text,
                                                     std::string_view shown) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<EnvEntry> entries;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = platform::text::TrimLeftSpace(line);
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return platform::Fail(
          fmt::format("{} line {} has no \"=\": each line must be KEY=VALUE", shown, number));
    }
    entries.push_back(EnvEntry{.key = std::string(line.substr(0, equals)),
                               .value = std::string(line.substr(equals + 1)),
                               .line = number});
  }
  return entries;
}

}  // namespace secret
