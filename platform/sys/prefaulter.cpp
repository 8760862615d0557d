#include "platform/sys/prefaulter.h"

#include <algorithm>

#include "platform/sys/memory.h"

namespace platform::sys {
namespace {

// Backed a piece at a time, so that a stop is heard soon; one huge page each.
constexpr std::size_t kStep = std::size_t{2} << 20;

}  // namespace

void Prefaulter::Add(void* data, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    ranges_.emplace_back(static_cast<char*>(data), size);
  }
  if (thread_) {
    wake_.notify_one();
    return;
  }
  thread_ = start_([this](const std::stop_token& stop) { Run(stop); });
  if (!thread_) {
    // No thread to spare: the pages are backed at their first writes, as without it.
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    ranges_.clear();
  }
}

void Prefaulter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    ranges_.clear();
  }
  thread_.reset();  // a jthread asks its work to stop and joins it
}

bool Prefaulter::backing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !ended_;
}

void Prefaulter::Run(const std::stop_token& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, stop, [this] { return !ranges_.empty(); });
    if (stop.stop_requested()) return;
    auto [data, size] = ranges_.front();
    ranges_.pop_front();
    for (std::size_t done = 0; done < size && !stop.stop_requested();) {
      const std::size_t step = std::min(kStep, size - done);
      lock.unlock();
      const bool backed = PopulateForWriting(data + done, step);
      lock.lock();
      if (!backed) {
        ended_ = true;
        ranges_.clear();
        return;
      }
      done += step;
    }
  }
}

}  // namespace platform::sys
