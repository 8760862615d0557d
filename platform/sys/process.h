// Child processes: run a program, feed it standard input, collect its output.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::sys {

struct ProcessOptions {
  // argv[0] is looked up in PATH unless it holds a "/".
  std::vector<std::string> argv;
  // Added to (or replacing in) the parent's environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::string stdin_data;
  // The child is killed when it runs longer; zero means no limit.
  std::chrono::milliseconds timeout{0};
  // Output beyond this many bytes per stream is an error with the code EFBIG.
  std::size_t max_output = 16 * 1024 * 1024;
  // When true the child's standard error goes to ours instead of being collected.
  bool pass_stderr = false;
  // When true the child reads our standard input (a terminal a person types into) and
  // stdin_data is not used.
  bool pass_stdin = false;
};

struct ProcessResult {
  int exit_code = 0;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs the program to its end. Fails when it cannot be started, times out, or floods its output;
// a non-zero exit status is not a failure here.
Result<ProcessResult> RunProcess(const ProcessOptions& options);

}  // namespace platform::sys
