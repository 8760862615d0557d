// A body read on a thread of its own, a few pieces ahead of its reader. Internal to platform/http.
//
// Receiving and decrypting a large answer then overlap with what the reader does with each piece
// (checking and indexing it), where one thread did one after the other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/http/response.h"
#include "platform/sys/threads.h"

namespace platform::http::internal {

class ReadAhead final : public BodySource {
 public:
  // Bytes each read of the inner source asks for, and reads held ahead at most: the memory it
  // takes is bounded.
  static constexpr std::size_t kReadBytes = std::size_t{64} << 10;
  static constexpr std::size_t kReadsAhead = 16;

  // The thread starts at the first Read, so a body never read is never pulled. When `start`
  // cannot start it, each Read reads the inner source itself.
  explicit ReadAhead(std::unique_ptr<BodySource> inner,
                     platform::sys::ThreadStarter start = platform::sys::StartThread)
      : inner_(std::move(inner)), start_(std::move(start)) {}
  // Stops the thread once its read now under way returns, and waits for it.
  ~ReadAhead() override = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The body's bytes in order, as the inner source gave them; its failure (or an exception it
  // threw) comes here once the bytes before it were taken.
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  void Run(const std::stop_token& stop);

  std::unique_ptr<BodySource> inner_;
  platform::sys::ThreadStarter start_;
  bool on_caller_ = false;  // no thread could start: Read reads inner_ itself
  std::mutex mutex_;
  std::condition_variable_any changed_;  // hears a stop request too
  // Guarded by mutex_: pieces read and not yet taken, in order; pieces to fill again; how the
  // body ended, once it did.
  std::deque<Piece> ready_;
  std::vector<Piece> spare_;
  std::size_t made_ = 0;  // pieces allocated in all
  bool ended_ = false;
  std::optional<Error> failure_;
  std::exception_ptr thrown_;
  // The reader's own: the piece it takes bytes from.
  Piece current_;
  std::size_t taken_ = 0;
  // Last: it stops before what it uses goes.
  std::optional<std::jthread> thread_;
};

}  // namespace platform::http::internal
