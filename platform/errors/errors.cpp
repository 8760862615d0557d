/*
 * Builds, renders and combines errors: text() follows the cause chain by recursion, Join and
 * FromErrno make new errors, and MustSucceed prints such a text and aborts.
 */
#include "platform/errors/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::errors {

std::string Error::text() const {
  if (!cause_) return message_;
  return message_ + ": " + cause_->text();
}

Error Join(const std::vector<Error>& findings) {
  // A lone finding is returned whole, keeping its code, exit status, reported flag and cause.
  // Joined findings keep their text alone, and an empty list gives an empty message.
  if (findings.size() == 1) return findings.front();
  std::string text;
  for (const Error& finding : findings) {
    if (!text.empty()) text += "; ";
    text += finding.text();
  }
  return Error(std::move(text));
}

Error FromErrno(int error_number) {
  char buffer[256];
#ifdef _WIN32
  if (strerror_s(buffer, sizeof buffer, error_number) != 0) buffer[0] = '\0';
  const char* description = buffer;
#else
  // GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
#endif
  return Error(description, error_number);
}

void MustSucceed(const Result<void>& result, std::string_view what) {
  if (result) return;
  const std::string text =
      "programming error: " + std::string(what) + ": " + result.error().text() + "\n";
  std::fputs(text.c_str(), stderr);
  // abort() need not flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform::errors
