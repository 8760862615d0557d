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
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "platform/sys/threads.h"

namespace platform::sys {

class Prefaulter {
 public:
  // The thread starts with the first range; when `start` cannot start it, nothing is backed ahead.
  explicit Prefaulter(ThreadStarter start = StartThread) : start_(std::move(start)) {}
  // Stops and waits for the thread.
  ~Prefaulter() { Stop(); }
  Prefaulter(const Prefaulter&) = delete;
  Prefaulter& operator=(const Prefaulter&) = delete;

  // Backs [data, data + size) from its start, after the ranges given before. The range must stay
  // allocated until Stop() or the destructor returns. Does nothing where the system cannot, and
  // after Stop().
  void Add(void* data, std::size_t size);
  // Stops backing (what is left is backed at its first write, as usual) and waits for the thread.
  void Stop();

  // Whether Add still backs what it is given: not once stopped, nor where the system cannot back
  // pages ahead or no thread could be started.
  bool backing() const;

 private:
  void Run(const std::stop_token& stop);

  ThreadStarter start_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;  // hears a stop request too
  std::deque<std::pair<char*, std::size_t>> ranges_;
  bool ended_ = false;  // stopped, or nothing can be backed here
  // Last: it stops before what it uses goes.
  std::optional<std::jthread> thread_;
};

}  // namespace platform::sys
