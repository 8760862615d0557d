// secret-bench-service --state-dir DIR [--policies N] [--sizes N,N,...] [--certificates N]
//
// Serves the benchmark answers until SIGTERM or SIGINT. Prints the port on the first line of
// standard output once the service takes requests and the files in DIR are written.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench/service.h"

namespace {

bool ParseCount(std::string_view text, std::size_t& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseSizes(std::string_view text, std::vector<std::size_t>& out) {
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::size_t size = 0;
    if (!ParseCount(text.substr(0, comma), size)) return false;
    out.push_back(size);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

int Usage(std::string_view problem) {
  fmt::print(stderr,
             "secret-bench-service: {}\nusage: secret-bench-service --state-dir DIR [--policies N] "
             "[--sizes N,N,...] [--certificates N]\n",
             problem);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ServiceSetup setup;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) return Usage(fmt::format("{} needs a value", flag));
    std::string_view value = argv[++i];
    if (flag == "--state-dir") {
      setup.state_dir = value;
    } else if (flag == "--policies") {
      if (!ParseCount(value, setup.policies)) return Usage("--policies takes a count");
    } else if (flag == "--sizes") {
      if (!ParseSizes(value, setup.sizes)) return Usage("--sizes takes counts separated by commas");
    } else if (flag == "--certificates") {
      if (!ParseCount(value, setup.certificates)) return Usage("--certificates takes a count");
    } else {
      return Usage(fmt::format("unknown flag {}", flag));
    }
  }
  if (setup.state_dir.empty()) return Usage("--state-dir is required");

  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto service = bench::Service::Start(setup);
  if (!service) {
    fmt::print(stderr, "secret-bench-service: {}\n", service.error().text());
    return 1;
  }
  fmt::print("{}\n", (*service)->port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
