// Error values: a message with an optional cause. Operations that can fail return Result<T>.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::errors {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)),
        code_(cause.code_),
        exit_status_(cause.exit_status_),
        reported_(cause.reported_),
        cause_(std::make_shared<const Error>(std::move(cause))) {}

  // A failure the program has already shown the user in its own words: whoever ends the process
  // on it prints nothing more, and only the exit status tells.
  static Error Reported(std::string message) {
    Error error(std::move(message));
    error.reported_ = true;
    return error;
  }

  // The same failure asking the process to end with `status` (see exit_status).
  Error WithExitStatus(int status) const {
    Error error = *this;
    error.exit_status_ = status;
    return error;
  }

  // The message of this error alone, without its cause.
  const std::string& message() const { return message_; }
  // The wrapped cause, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // A system error number (errno) or another code carried from the origin; 0 when none.
  int code() const { return code_; }
  // The exit status the failure asks for, kept through wrapping; 0 when it asks for none and
  // whoever ends the process chooses.
  int exit_status() const { return exit_status_; }
  // Whether the failure has already been shown (see Reported).
  bool reported() const { return reported_; }
  // The full text: the message, then ": " and the cause's text when there is a cause.
  std::string text() const;

 private:
  std::string message_;
  int code_ = 0;
  int exit_status_ = 0;
  bool reported_ = false;
  std::shared_ptr<const Error> cause_;
};

// std::expected with our error type. It is [[nodiscard]], so a dropped error is a compiler warning;
// where dropping one is right, the call says so with (void) and a comment.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  using Base::operator=;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}
};

// Convenience for `return Fail("...")` in functions returning Result<T>.
inline std::unexpected<Error> Fail(std::string message, int code = 0) {
  return std::unexpected(Error(std::move(message), code));
}
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }
// Wraps a cause under a context message: "message: cause".
inline std::unexpected<Error> Wrap(std::string message, Error cause) {
  return std::unexpected(Error(std::move(message), std::move(cause)));
}

// Several findings as one error whose text joins theirs with "; ".
Error Join(const std::vector<Error>& findings);

// An error from a system error number, with the system's description as its text.
Error FromErrno(int error_number);

// For calls that can fail only by a mistake in the program (a flag named at set-up that was never
// defined, say): a failure stops the program at once, in every build, with
// "programming error: <what>: <the error's text>" on standard error.
void MustSucceed(const Result<void>& result, std::string_view what);

}  // namespace platform::errors

namespace platform {
using errors::Error;
using errors::Fail;
using errors::MustSucceed;
using errors::Result;
using errors::Wrap;
}  // namespace platform
