// Terminal styling and the small text helpers of the help layout.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pluginruntime::component {

// The process's colour switch: SGR styling when on, texts unchanged when off.
class Colorizer {
 public:
  explicit Colorizer(bool enabled) : enabled_(enabled) {}

  bool Enabled() const { return enabled_; }
  // ESC[1m text ESC[0m when on.
  std::string Bold(std::string_view text) const;
  // ESC[4m text ESC[0m when on.
  std::string Underline(std::string_view text) const;

 private:
  friend class ScopedColorForTesting;
  bool enabled_;
};

// The shared colour object, created on the first call from IsTTYEnabled(). That first call happens
// while the program starts, so later changes to the environment have no effect.
const Colorizer& NewColorizer();

// Whether colour output is wanted: no QEL_CLI_NO_COLOR or NO_COLOR, a TERM other than "dumb", and
// standard output on a terminal.
bool IsTTYEnabled();

// The decision behind IsTTYEnabled, over an environment lookup (returning "" for an unset
// variable) and the answer of the terminal test.
using EnvironmentLookup = std::function<std::string(const char* name)>;
bool ColorWanted(const EnvironmentLookup& getenv, bool stdout_is_terminal);

// `text` padded with blanks on the right to |width| characters (code points); never cut.
std::string Rpad(std::string_view text, int width);
// Styling through the shared colour object.
std::string Bold(std::string_view text);
std::string Underline(std::string_view text);
// Without trailing Unicode white space.
std::string TrimRightSpace(std::string_view text);
// Byte-wise prefix test; the empty prefix always matches.
bool BeginsWith(std::string_view text, std::string_view prefix);

// For tests only: forces the shared colour object on or off while it lives.
class ScopedColorForTesting {
 public:
  explicit ScopedColorForTesting(bool enabled);
  ~ScopedColorForTesting();
  ScopedColorForTesting(const ScopedColorForTesting&) = delete;
  ScopedColorForTesting& operator=(const ScopedColorForTesting&) = delete;

 private:
  bool saved_;
};

}  // namespace pluginruntime::component
