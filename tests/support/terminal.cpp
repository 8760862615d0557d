/*
 * Gives tests a terminal as standard input: Open makes the pair, and ScopedStdin swaps a
 * descriptor in and later restores the old one.
 */
#include "tests/support/terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tests::support {

platform::Result<std::unique_ptr<PseudoTerminal>> PseudoTerminal::Open() {
  std::unique_ptr<PseudoTerminal> pty(new PseudoTerminal());
  pty->controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The terminal side can be opened only after these calls; on failure the destructor closes what
  // was opened.
  if (pty->controller_ < 0 || grantpt(pty->controller_) != 0 || unlockpt(pty->controller_) != 0) {
    return platform::Fail(fmt::format("cannot open a pseudo-terminal: {}", std::strerror(errno)));
  }
  const char* name = ptsname(pty->controller_);
  if (name == nullptr) return platform::Fail("cannot name the pseudo-terminal");
  pty->terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->terminal_ < 0)
    return platform::Fail(fmt::format("cannot open {}: {}", name, std::strerror(errno)));
  return pty;
}

PseudoTerminal::~PseudoTerminal() {
  if (terminal_ >= 0) close(terminal_);
  if (controller_ >= 0) close(controller_);
}

// The saved copy lands at 3 or above, clear of the standard streams. dup2 leaves close-on-exec
// off, so a child inherits the new input.
ScopedStdin::ScopedStdin(int fd) : saved_(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)) {
  dup2(fd, STDIN_FILENO);
}

ScopedStdin::~ScopedStdin() {
  if (saved_ >= 0) {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  } else {
    // Nothing was saved, as when standard input began closed, so it ends closed.
    close(STDIN_FILENO);
  }
}

}  // namespace tests::support
