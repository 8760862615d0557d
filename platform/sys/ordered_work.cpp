#include "platform/sys/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::sys {
namespace {

// One slot for each part that may be made ahead; part i uses slot i % ahead.
struct Slot {
  std::string text;
  std::exception_ptr thrown;
  bool ready = false;
};

class Orders {
 public:
  Orders(std::size_t parts, std::size_t ahead,
         const std::function<void(std::size_t, std::string&)>& make)
      : parts_(parts), ahead_(ahead), make_(make), slots_(ahead) {}

  // A helper thread: takes the next part allowed, makes it, and goes on until none is left.
  void Help() {
    for (;;) {
      std::size_t part;
      std::string text;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return stop_ || next_ == parts_ ||
                 (next_ < taken_ + ahead_ && !slots_[next_ % ahead_].ready);
        });
        if (stop_ || next_ == parts_) return;
        part = next_++;
        text = std::move(slots_[part % ahead_].text);  // its buffer, used again
      }
      text.clear();
      std::exception_ptr thrown;
      try {
        make_(part, text);
      } catch (...) {
        thrown = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[part % ahead_];
        slot.text = std::move(text);
        slot.thrown = thrown;
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  // This thread: each part in its turn.
  void Take(const std::function<void(std::string_view)>& take) {
    for (std::size_t part = 0; part < parts_; ++part) {
      Slot& slot = slots_[part % ahead_];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.ready; });
      }
      if (slot.thrown) std::rethrow_exception(slot.thrown);
      take(slot.text);
      {
        std::lock_guard lock(mutex_);
        slot.ready = false;
        taken_ = part + 1;
      }
      changed_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

 private:
  const std::size_t parts_;
  const std::size_t ahead_;
  const std::function<void(std::size_t, std::string&)>& make_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next part to make
  std::size_t taken_ = 0;  // parts handed on
  bool stop_ = false;
};

// Stops the helpers and waits for them on every way out.
class Helpers {
 public:
  Helpers(Orders& orders, std::size_t count) : orders_(orders) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([&orders] { orders.Help(); });
  }
  ~Helpers() {
    orders_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

 private:
  Orders& orders_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::size_t HelperThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min<std::size_t>(cores - 1, 4);
}

void MakeInOrder(std::size_t parts, std::size_t threads, std::size_t ahead,
                 const std::function<void(std::size_t, std::string&)>& make,
                 const std::function<void(std::string_view)>& take) {
  ahead = std::max<std::size_t>(ahead, 1);
  if (threads == 0) {
    std::string text;
    for (std::size_t part = 0; part < parts; ++part) {
      text.clear();
      make(part, text);
      take(text);
    }
    return;
  }
  Orders orders(parts, ahead, make);
  Helpers helpers(orders, threads);
  orders.Take(take);
}

}  // namespace platform::sys
