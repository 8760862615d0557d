#include "platform/sys/prefaulter.h"

#include <algorithm>
#include <system_error>

#include "platform/sys/memory.h"

namespace platform::sys {
namespace {

// Backed a piece at a time, so that a stop is heard soon; one huge page each.
constexpr std::size_t kStep = std::size_t{2} << 20;

}  // namespace

Prefaulter::~Prefaulter() { Stop(); }

void Prefaulter::Add(void* data, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || unsupported_) return;
    ranges_.emplace_back(static_cast<char*>(data), size);
  }
  if (thread_.joinable()) {
    wake_.notify_one();
    return;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to spare (a process limit, little address space): the pages are backed at their
    // first writes, as without it.
    std::lock_guard<std::mutex> lock(mutex_);
    unsupported_ = true;
    ranges_.clear();
  }
}

void Prefaulter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Prefaulter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !ranges_.empty(); });
    if (stop_) return;
    auto [data, size] = ranges_.front();
    ranges_.pop_front();
    for (std::size_t done = 0; done < size && !stop_;) {
      const std::size_t step = std::min(kStep, size - done);
      lock.unlock();
      const bool backed = PopulateForWriting(data + done, step);
      lock.lock();
      if (!backed) {
        unsupported_ = true;
        ranges_.clear();
        return;
      }
      done += step;
    }
  }
}

}  // namespace platform::sys
