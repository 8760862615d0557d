// For tests only: a thread starter that refuses as a system out of threads would.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

#include "platform/sys/threads.h"

namespace platform::sys {

// Starts the first `allowed` threads it is asked for, then refuses every one; counts the requests.
// Copies share the counts.
class LimitedStarter {
 public:
  explicit LimitedStarter(std::size_t allowed) : counts_(std::make_shared<Counts>()) {
    counts_->allowed = allowed;
  }

  std::optional<std::jthread> operator()(ThreadWork work) const {
    if (counts_->asked++ >= counts_->allowed) return std::nullopt;
    return StartThread(std::move(work));
  }

  std::size_t asked() const { return counts_->asked; }

 private:
  struct Counts {
    std::size_t allowed = 0;
    std::atomic<std::size_t> asked = 0;
  };
  std::shared_ptr<Counts> counts_;
};

}  // namespace platform::sys
