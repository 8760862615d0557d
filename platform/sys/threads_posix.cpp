#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/threads.h"

namespace platform::sys {
namespace {

// The CPUs of this thread's affinity mask, which the program's threads inherit.
std::size_t AffinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  // More CPUs than a cpu_set_t holds (EINVAL): a larger set.
  for (int cpus = 2 * CPU_SETSIZE; cpus <= 64 * CPU_SETSIZE; cpus *= 2) {
    cpu_set_t* larger = CPU_ALLOC(cpus);
    if (larger == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, larger);
    const bool got = sched_getaffinity(0, size, larger) == 0;
    const int count = got ? CPU_COUNT_S(size, larger) : 0;
    CPU_FREE(larger);
    if (got) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The quota set in a control group's folder, in whole cores; cgroup v2's "cpu.max" ("max 100000"
// or "150000 100000"), else v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us".
std::optional<std::size_t> FolderQuota(const std::string& folder) {
  if (const std::string max = FirstLine(folder + "/cpu.max"); !max.empty()) {
    const std::size_t blank = max.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    return QuotaCores(std::string_view(max).substr(0, blank),
                      std::string_view(max).substr(blank + 1));
  }
  return QuotaCores(FirstLine(folder + "/cpu.cfs_quota_us"),
                    FirstLine(folder + "/cpu.cfs_period_us"));
}

// The smallest quota of this process's control group and those above it, where their folders
// can be read: a container sees its own group as the root of the mount.
std::optional<std::size_t> ControlGroupQuota() {
  std::vector<std::string> folders;
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    // "hierarchy:controllers:path"; v2 has hierarchy 0 and no controllers.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    std::vector<std::string> mounts;
    if (controllers.empty()) {
      mounts = {"/sys/fs/cgroup"};
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      mounts = {"/sys/fs/cgroup/" + controllers, "/sys/fs/cgroup/cpu"};
    }
    for (const std::string& mount : mounts) {
      for (std::string at = path;; at = at.substr(0, at.rfind('/'))) {
        folders.push_back(mount + at);
        if (at.empty() || at == "/") break;
      }
    }
  }
  std::optional<std::size_t> least;
  for (const std::string& folder : folders) {
    if (const std::optional<std::size_t> quota = FolderQuota(folder)) {
      least = least ? std::min(*least, *quota) : *quota;
    }
  }
  return least;
}

}  // namespace

std::size_t UsableCores() {
  static const std::size_t cores = [] {
    std::size_t count = std::max<std::size_t>(AffinityCores(), 1);
    if (const std::optional<std::size_t> quota = ControlGroupQuota()) {
      count = std::min(count, std::max<std::size_t>(*quota, 1));
    }
    return count;
  }();
  return cores;
}

}  // namespace platform::sys
