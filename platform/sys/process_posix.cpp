/*
 * Spawns a program with its standard streams tied to pipes, serves those pipes from one poll loop
 * until the collected outputs have ended, and then waits for the exit status. Pipe ends are closed
 * as soon as they are done with, because a reader sees the end only once every copy of the write
 * end is closed. From the spawn on, a Child object owns the pid, so an early return kills and
 * reaps the process.
 */
#include "platform/sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/sys/file_descriptor.h"

extern char** environ;

namespace platform::sys {
namespace {

// Both ends of a pipe, each closed once.
class Pipe {
 public:
  bool Create() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of the child, which gets only the dup2 copies.
    // Otherwise it would hold the write end of its own standard input and never see it end.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_ = FileDescriptor(fds[0]);
    write_ = FileDescriptor(fds[1]);
    return true;
  }
  int read() const { return read_.get(); }
  int write() const { return write_.get(); }
  // Closing our copy of an end only lets the other side see the end of the pipe; a failure would
  // change nothing the child or we do next.
  void CloseRead() { (void)read_.Close(); }
  void CloseWrite() { (void)write_.Close(); }

 private:
  FileDescriptor read_;
  FileDescriptor write_;
};

// A name keeps the place where it was first seen while the map holds its latest value: A=1, B=2
// with options B=3, C=4 gives A=1, B=3, C=4. An entry without "=" comes out with an empty value.
std::vector<std::string> MergedEnvironment(const ProcessOptions& options) {
  std::map<std::string, std::string> merged;
  std::vector<std::string> order;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::size_t eq = text.find('=');
    std::string key = text.substr(0, eq);
    if (!merged.contains(key)) order.push_back(key);
    merged[key] = eq == std::string::npos ? "" : text.substr(eq + 1);
  }
  for (const auto& [key, value] : options.env) {
    if (!merged.contains(key)) order.push_back(key);
    merged[key] = value;
  }
  std::vector<std::string> result;
  result.reserve(order.size());
  for (const std::string& key : order) result.push_back(key + "=" + merged[key]);
  return result;
}

// Reaps the child when the run ends early, so no zombie is left behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    // Wait sets pid_ to -1 once the child is reaped; kill with -1 would signal every process we
    // may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Result<int> Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return Fail(errors::FromErrno(errno));
    }
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
  }

 private:
  pid_t pid_;
};

}  // namespace

Result<ProcessResult> RunProcess(const ProcessOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return Fail("no program to run");
  Pipe in, out, err;
  if ((!options.pass_stdin && !in.Create()) || !out.Create() ||
      (!options.pass_stderr && !err.Create())) {
    return Fail(errors::FromErrno(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.pass_stdin) posix_spawn_file_actions_adddup2(&actions, in.read(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write(), STDOUT_FILENO);
  if (!options.pass_stderr) posix_spawn_file_actions_adddup2(&actions, err.write(), STDERR_FILENO);

  std::vector<std::string> env = MergedEnvironment(options);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argvp;
  for (std::string& arg : args) argvp.push_back(arg.data());
  argvp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argvp[0], &actions, nullptr, argvp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(Error("cannot run " + options.argv.front(), errors::FromErrno(rc)));
  Child child(pid);
  in.CloseRead();
  // While we hold a write end, read never returns 0 and the loop below cannot finish.
  out.CloseWrite();
  err.CloseWrite();

  // Writing to a child that exits early must not kill us.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // Set after the spawn, since an ignored signal stays ignored across exec and the child would
  // inherit that. A write to a closed pipe now fails with EPIPE.
  sigaction(SIGPIPE, &ignore, &previous);
  struct RestoreSigpipe {
    struct sigaction saved;
    ~RestoreSigpipe() { sigaction(SIGPIPE, &saved, nullptr); }
  } restore{previous};

  ProcessResult result;
  std::size_t written = 0;
  // With nothing to send, the child sees the end of input at once. Left open, the pipe would keep
  // polling writable, and zero-byte writes never reach the close below.
  if (options.pass_stdin || options.stdin_data.empty()) in.CloseWrite();
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (out.read() >= 0 || err.read() >= 0) {
    pollfd fds[3];
    int count = 0;
    if (in.write() >= 0) fds[count++] = {in.write(), POLLOUT, 0};
    if (out.read() >= 0) fds[count++] = {out.read(), POLLIN, 0};
    if (err.read() >= 0) fds[count++] = {err.read(), POLLIN, 0};
    int wait_ms = -1;
    if (options.timeout.count() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // The time left is cut to whole milliseconds, so 0.4 ms counts as timed out. A poll that
      // runs out returns 0 with no revents set, and the next pass ends here.
      if (left.count() <= 0) return Fail(options.argv.front() + " timed out");
      wait_ms = static_cast<int>(left.count());
    }
    int ready = poll(fds, static_cast<nfds_t>(count), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Fail(errors::FromErrno(errno));
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write()) {
        ssize_t n = ::write(in.write(), options.stdin_data.data() + written,
                            options.stdin_data.size() - written);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
          // The child stopped reading, which is no failure: its output is still collected.
          in.CloseWrite();
        } else if (n > 0) {
          written += static_cast<std::size_t>(n);
          if (written == options.stdin_data.size()) in.CloseWrite();
        }
        continue;
      }
      bool is_out = fds[i].fd == out.read();
      std::string& sink = is_out ? result.out : result.err;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        is_out ? out.CloseRead() : err.CloseRead();
        continue;
      }
      // Checked before appending: with a limit of 1000 and 900 held, 100 more bytes fit and 101
      // fail.
      if (sink.size() + static_cast<std::size_t>(n) > options.max_output) {
        return Fail(options.argv.front() + " wrote more output than allowed", EFBIG);
      }
      sink.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Still open when the outputs ended before all input was sent; a child that goes on reading may
  // need the end of input to exit.
  in.CloseWrite();
  auto code = child.Wait();
  if (!code) return Fail(code.error());
  result.exit_code = *code;
  return result;
}

}  // namespace platform::sys
