// Backs large buffers with memory ahead of their first writes, on a thread of its own.
//
// On the virtual machines our users run in, the first write to each page of a fresh buffer costs
// more than the work that fills it: the kernel must find the page and clear it. Done ahead, on the
// other core, that cost overlaps the download instead of adding to it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::sys {

class Prefaulter {
 public:
  Prefaulter() = default;
  // Stops and waits for the thread.
  ~Prefaulter();
  Prefaulter(const Prefaulter&) = delete;
  Prefaulter& operator=(const Prefaulter&) = delete;

  // Backs [data, data + size) from its start, after the ranges given before. The range must stay
  // allocated until Stop() or the destructor returns. Does nothing where the system cannot.
  void Add(void* data, std::size_t size);
  // Stops backing (what is left is backed at its first write, as usual) and waits for the thread.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<char*, std::size_t>> ranges_;
  bool stop_ = false;
  bool unsupported_ = false;
  std::thread thread_;
};

}  // namespace platform::sys
