/*
 * Decides whether output is coloured and wraps texts in SGR sequences accordingly, beside a few
 * text helpers. The free Bold and Underline use one shared Colorizer, whose flag comes from
 * IsTTYEnabled when the object is first requested. IsTTYEnabled gathers the environment and the
 * terminal test and leaves the decision to ColorWanted. ScopedColorForTesting writes the flag of
 * that same shared object, so its effect reaches all users of it.
 */
#include "pluginruntime/component/styling.h"

#include <cstdlib>
#include <string>

#include "platform/sys/environment.h"
#include "platform/sys/terminal.h"
#include "platform/text/text.h"

namespace pluginruntime::component {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

// A function-local static is built on first use, so the initialisation order of static objects
// elsewhere does not matter. The reference is non-const because ScopedColorForTesting changes the
// flag.
Colorizer& SharedColorizer() {
  static Colorizer colorizer(IsTTYEnabled());
  return colorizer;
}

bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b) {
  return platform::text::ToLower(a) == platform::text::ToLower(b);
}

std::string style(bool enabled, std::string_view code, std::string_view text) {
  if (!enabled) return std::string(text);
  std::string out;
  out.reserve(text.size() + code.size() + kReset.size());
  out.append(code).append(text).append(kReset);
  return out;
}

// The colour decision is taken while the program starts, before any command runs.
[[maybe_unused]] const Colorizer& startupColorizer = NewColorizer();

}  // namespace

std::string Colorizer::Bold(std::string_view text) const {
  return style(enabled_, "\x1b[1m", text);
}

std::string Colorizer::Underline(std::string_view text) const {
  return style(enabled_, "\x1b[4m", text);
}

const Colorizer& NewColorizer() { return SharedColorizer(); }

bool ColorWanted(const EnvironmentLookup& getenv, bool stdout_is_terminal) {
  // Any non-empty value turns colour off, even "0"; a variable set to the empty text counts as
  // unset.
  if (!getenv("QEL_CLI_NO_COLOR").empty()) return false;
  if (!getenv("NO_COLOR").empty()) return false;
  if (EqualsIgnoringASCIICase(getenv("TERM"), "dumb")) return false;
  return stdout_is_terminal;
}

bool IsTTYEnabled() {
  auto lookup = [](const char* name) { return platform::sys::GetEnv(name).value_or(""); };
  return ColorWanted(lookup, platform::sys::StdoutIsTerminal());
}

// Works in long long because negating the smallest int would overflow.
std::string Rpad(std::string_view text, int width) {
  // A negative width pads to its absolute value, as a left-justified format of that width does.
  long long target = width < 0 ? -static_cast<long long>(width) : width;
  std::string out(text);
  long long count = static_cast<long long>(platform::text::CharCount(text));
  if (count < target) out.append(static_cast<std::size_t>(target - count), ' ');
  return out;
}

std::string Bold(std::string_view text) { return NewColorizer().Bold(text); }

std::string Underline(std::string_view text) { return NewColorizer().Underline(text); }

std::string TrimRightSpace(std::string_view text) {
  return std::string(platform::text::TrimRightSpace(text));
}

bool BeginsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// Saves the flag in force now, not the start-up one, so nested guards unwind correctly.
ScopedColorForTesting::ScopedColorForTesting(bool enabled) : saved_(SharedColorizer().enabled_) {
  SharedColorizer().enabled_ = enabled;
}

ScopedColorForTesting::~ScopedColorForTesting() { SharedColorizer().enabled_ = saved_; }

}  // namespace pluginruntime::component
