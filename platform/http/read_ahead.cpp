/*
 * Passes a body from one thread to another through a limited stock of buffers. Run fills a free
 * buffer with one inner read and queues it; Read copies out of the oldest piece and hands it back
 * for refilling once used up. The queues and the ending are shared under mutex_, which is held
 * neither during the inner read nor during the copy.
 */
#include "platform/http/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace platform::http::internal {

void ReadAhead::Run(const std::stop_token& stop) {
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      // The piece the reader holds counts in made_ too, so 16 buffers of 64 KiB, 1 MiB in all, is
      // the limit.
      changed_.wait(lock, stop, [&] { return !spare_.empty() || made_ < kReadsAhead; });
      if (stop.stop_requested()) return;
      if (!spare_.empty()) {
        piece = std::move(spare_.back());
        spare_.pop_back();
      } else {
        ++made_;
      }
    }
    if (!piece.bytes) piece.bytes.reset(new char[kReadBytes]);
    Result<std::size_t> got = std::size_t{0};
    std::exception_ptr thrown;
    // An exception leaving a thread's function would end the program, so it is kept for Read to
    // rethrow.
    try {
      got = inner_->Read(std::span<char>(piece.bytes.get(), kReadBytes));
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      if (thrown) {
        thrown_ = thrown;
        ended_ = true;
      } else if (!got) {
        failure_ = got.error();
        ended_ = true;
      } else if (*got == 0) {
        ended_ = true;
      } else {
        piece.size = *got;
        ready_.push_back(std::move(piece));
      }
    }
    changed_.notify_all();
    if (thrown || !got || *got == 0) return;
  }
}

Result<std::size_t> ReadAhead::Read(std::span<char> buffer) {
  if (on_caller_) return inner_->Read(buffer);
  if (taken_ == current_.size) {
    if (!thread_) {
      thread_ = start_([this](const std::stop_token& stop) { Run(stop); });
      if (!thread_) {
        on_caller_ = true;
        return inner_->Read(buffer);
      }
    }
    {
      std::unique_lock lock(mutex_);
      // The move empties bytes but leaves size, so after the end taken_ still equals it and
      // further calls reach the same ending.
      if (current_.bytes) spare_.push_back(std::move(current_));
      changed_.notify_all();
      changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
      if (ready_.empty()) {
        if (thrown_) std::rethrow_exception(thrown_);
        if (failure_) return Fail(*failure_);
        return 0;
      }
      current_ = std::move(ready_.front());
      ready_.pop_front();
    }
    taken_ = 0;
  }
  const std::size_t n = std::min(buffer.size(), current_.size - taken_);
  std::memcpy(buffer.data(), current_.bytes.get() + taken_, n);
  taken_ += n;
  return n;
}

}  // namespace platform::http::internal
