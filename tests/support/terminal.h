// Pseudo-terminals for tests: a process whose standard input is a terminal a person could type
// into.
#pragma once

#include <memory>

#include "platform/errors/errors.h"

namespace tests::support {

// A pseudo-terminal pair; the test holds the controlling side and nobody types.
class PseudoTerminal {
 public:
  static platform::Result<std::unique_ptr<PseudoTerminal>> Open();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal side, to become a process's standard input.
  int terminal() const { return terminal_; }

 private:
  PseudoTerminal() = default;
  int controller_ = -1;
  int terminal_ = -1;
};

// Makes the file descriptor this process's standard input until destroyed, so that a child
// started meanwhile can inherit it.
class ScopedStdin {
 public:
  explicit ScopedStdin(int fd);
  ~ScopedStdin();
  ScopedStdin(const ScopedStdin&) = delete;
  ScopedStdin& operator=(const ScopedStdin&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace tests::support
