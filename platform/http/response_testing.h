// For tests only: a response body held in memory, as a transfer would hand it on.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "platform/http/response.h"

namespace platform::http {

class MemoryBodySource final : public internal::BodySource {
 public:
  explicit MemoryBodySource(std::string content) : content_(std::move(content)) {}
  Result<std::size_t> Read(std::span<char> buffer) override {
    const std::size_t n = std::min(buffer.size(), content_.size() - offset_);
    std::memcpy(buffer.data(), content_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string content_;
  std::size_t offset_ = 0;
};

inline Body MemoryBody(std::string content) {
  return Body(std::make_unique<MemoryBodySource>(std::move(content)));
}

}  // namespace platform::http
