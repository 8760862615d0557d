// The answer to one request: status line and header fields as they arrived, and the body as a
// stream that the caller reads afterwards and closes (or lets the destructor close).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/http/request.h"

namespace platform::http {

namespace internal {
// Where the bytes of a body come from: a transfer still running, or a text held in memory.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Up to buffer.size() bytes; 0 at the end of the body.
  virtual Result<std::size_t> Read(std::span<char> buffer) = 0;
};
}  // namespace internal

class Body {
 public:
  Body() = default;
  explicit Body(std::unique_ptr<internal::BodySource> source) : source_(std::move(source)) {}

  Body(Body&&) noexcept = default;
  Body& operator=(Body&&) noexcept = default;
  ~Body() = default;

  // Reads up to buffer.size() bytes; 0 means the body has ended. A closed body reads as ended.
  // A failure of the connection while reading is returned here.
  Result<std::size_t> Read(std::span<char> buffer);
  // The rest of the body; fails when it holds more than max_bytes. `expected` is the length the
  // server announced (0 when unknown): the text is sized for it at once, and an announced length
  // beyond max_bytes fails before anything is read.
  Result<std::string> ReadAll(std::size_t max_bytes, std::uint64_t expected = 0);
  // From now on, the body is read on a thread of its own, a few pieces ahead of Read, so that
  // receiving it overlaps what the caller does with each piece.
  void ReadAhead();
  // Stops the transfer and frees the connection. Closing again does nothing.
  void Close() { source_.reset(); }
  bool closed() const { return source_ == nullptr; }

 private:
  std::unique_ptr<internal::BodySource> source_;
};

struct Response {
  int status_code = 0;
  // The code, a blank and the reason phrase as the server sent it ("404 Not Found"). HTTP/2 sends
  // no phrase, so the standard one is used.
  std::string status;
  // "HTTP/1.1", "HTTP/1.0", "HTTP/2.0" ...
  std::string proto;
  // In the order the server sent them, names as sent.
  Headers headers;
  // From Content-Length; -1 when the server gave none.
  std::int64_t content_length = -1;
  // The request this answers: its method and URL (user information removed).
  std::string request_method;
  std::string request_url;
  Body body;

  // A diagnostic rendering of the whole record, every field by name. Fields that carry
  // credentials (cookies, authorization) show no value.
  std::string Dump() const;
};

// The standard reason phrase of a status code, or "" when the code has none.
std::string_view StandardReasonPhrase(int code);

}  // namespace platform::http
