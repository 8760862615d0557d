// Threads beside the calling one: how many the process's cores are worth, and one way to start
// one that gives nothing, rather than ending the process, when the system refuses.
//
// Every thread of the program is optional: its owner does the same work on the calling thread
// when StartThread gives nothing (a process limit, no address space left).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>

namespace platform::sys {

// At most this many helper threads write one output.
inline constexpr std::size_t kMaxHelpers = 4;

// The cores this process may run on: those of its affinity mask, fewer when a CPU quota of its
// control group (or one above it) allows less, rounded up to whole cores. At least 1. Read at the
// first call, then kept.
std::size_t UsableCores();

// The whole cores a CPU quota of `quota` microseconds in each `period` is worth, rounded up;
// nothing for no quota ("max", or -1 in the older files) or text that is no number. Blanks and line
// breaks after either are fine, as the files end with one.
std::optional<std::size_t> QuotaCores(std::string_view quota, std::string_view period);

// Helper threads worth starting beside this one: one fewer than the usable cores, none on a
// single core, at most kMaxHelpers.
std::size_t HelperThreads();

// What a started thread runs; the token is asked to stop when its owner stops it.
using ThreadWork = std::function<void(std::stop_token)>;
// Starts `work` on a new thread, or gives nothing. The owners take one (tests give one that
// refuses); StartThread is the real one.
using ThreadStarter = std::function<std::optional<std::jthread>(ThreadWork)>;

// `work` on a new thread; nothing when the system cannot start one.
std::optional<std::jthread> StartThread(ThreadWork work);

}  // namespace platform::sys
