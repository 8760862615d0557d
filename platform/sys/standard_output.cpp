/*
 * Sends direct writes and stream output down one fwrite-and-flush path to stdout. A single failure
 * slot, shared by the functions here, is filled by the first failed write or by the start-up check
 * of the descriptors, and nothing empties it again. The check belongs before the first write,
 * since a filled slot turns later writes away.
 */
#include "platform/sys/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <streambuf>
#include <string>

#include "platform/sys/standard_descriptors.h"

namespace platform::sys {
namespace {

constexpr std::string_view kFailure = "cannot write to standard output";

// The first failure's cause; written only by the thread that prints.
std::optional<Error>& FirstFailure() {
  static std::optional<Error> failure;
  return failure;
}

class StandardOutputBuffer final : public std::streambuf {
 protected:
  // No put area is ever set, so single characters put into the stream arrive here one at a time.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    if (!WriteStandardOutput(std::string_view(&byte, 1))) return traits_type::eof();
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    if (!WriteStandardOutput(std::string_view(bytes, static_cast<std::size_t>(count)))) return 0;
    return count;
  }
};

}  // namespace

Result<void> WriteStandardOutput(std::string_view bytes) {
  std::optional<Error>& failure = FirstFailure();
  if (failure) return Fail(*failure);
  // Cleared so that a value left by an earlier call is not taken for this write's cause; if it
  // stays 0, EIO is reported.
  errno = 0;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  if (written == bytes.size() && std::fflush(stdout) == 0) return {};
  failure = errors::FromErrno(errno != 0 ? errno : EIO);
  // What could not be written is dropped: a later flush must not try it again.
  std::clearerr(stdout);
  return Fail(*failure);
}

std::optional<Error> StandardOutputFailure() {
  const std::optional<Error>& failure = FirstFailure();
  if (!failure) return std::nullopt;
  return Error(std::string(kFailure), *failure);
}

std::ostream& StandardOutputStream() {
  static StandardOutputBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

void OpenClosedStandardDescriptors() {
  // The null device would accept the bytes, so the loss has to be recorded here.
  if (!OpenClosedDescriptors().output_open) FirstFailure() = errors::FromErrno(EBADF);
}

}  // namespace platform::sys
