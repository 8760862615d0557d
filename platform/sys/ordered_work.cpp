#include "platform/sys/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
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

  // A helper thread: takes the next part allowed, makes it, and goes on until none is left or it
  // is asked to stop.
  void Help(const std::stop_token& stop) {
    for (;;) {
      std::size_t part;
      std::string text;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [&] {
          return next_ == parts_ || (next_ < taken_ + ahead_ && !slots_[next_ % ahead_].ready);
        });
        if (stop.stop_requested() || next_ == parts_) return;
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

 private:
  const std::size_t parts_;
  const std::size_t ahead_;
  const std::function<void(std::size_t, std::string&)>& make_;
  std::mutex mutex_;
  std::condition_variable_any changed_;  // hears a stop request too
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next part to make
  std::size_t taken_ = 0;  // parts handed on
};

// The helpers that could be started. On every way out, all are asked to stop before the first is
// waited for.
class Helpers {
 public:
  Helpers(Orders& orders, std::size_t count, const ThreadStarter& start) {
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<std::jthread> thread =
          start([&orders](const std::stop_token& stop) { orders.Help(stop); });
      if (!thread) break;
      threads_.push_back(std::move(*thread));
    }
  }
  ~Helpers() {
    for (std::jthread& thread : threads_) thread.request_stop();
  }  // then each is joined as the vector goes
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  bool empty() const { return threads_.empty(); }

 private:
  std::vector<std::jthread> threads_;
};

void MakeEachInTurn(std::size_t parts, const std::function<void(std::size_t, std::string&)>& make,
                    const std::function<void(std::string_view)>& take) {
  std::string text;
  for (std::size_t part = 0; part < parts; ++part) {
    text.clear();
    make(part, text);
    take(text);
  }
}

}  // namespace

void MakeInOrder(std::size_t parts, std::size_t threads, std::size_t ahead,
                 const std::function<void(std::size_t, std::string&)>& make,
                 const std::function<void(std::string_view)>& take, const ThreadStarter& start) {
  if (threads == 0 || parts == 0) {
    MakeEachInTurn(parts, make, take);
    return;
  }
  Orders orders(parts, std::max<std::size_t>(ahead, 1), make);
  Helpers helpers(orders, threads, start);
  if (helpers.empty()) {
    MakeEachInTurn(parts, make, take);
    return;
  }
  orders.Take(take);
}

}  // namespace platform::sys
